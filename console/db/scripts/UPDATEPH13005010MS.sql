SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 13.5.10: counter variables (items of type 5). */

CREATE TABLE [dbo].[vars](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[value] [int] NULL DEFAULT ((0)),
	[inc] [int] NULL DEFAULT ((1))
) ON [PRIMARY]
GO

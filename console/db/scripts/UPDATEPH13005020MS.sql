SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 13.5.20: the value of a counter variable per
   user. Version 16 keeps the values in vars alone; the conversion to it
   leaves this table behind. */

CREATE TABLE [dbo].[varvariables](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[value] [int] NULL DEFAULT ((0))
) ON [PRIMARY]
GO

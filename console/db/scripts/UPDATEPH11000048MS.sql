SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 11.0.48: use counts per item and user. */

CREATE TABLE [dbo].[userstats](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[count] [int] NULL DEFAULT ((0)),
	[synccount] [int] DEFAULT ((1)),
	[lastexec] [datetime2] NULL
) ON [PRIMARY]
GO

CREATE NONCLUSTERED INDEX [IX_USERSTATS_IDUID] ON [dbo].[userstats] ([id], [uid]) ON [PRIMARY]
GO

/* Deleting a user keeps the items the user owned or changed last: they lose
   the reference instead. */
IF OBJECT_ID(N'[dbo].[DELETEUSER_CONST]', N'TR') IS NOT NULL
	DROP TRIGGER [dbo].[DELETEUSER_CONST]
GO

CREATE TRIGGER [dbo].[DELETEUSER_CONST] ON [dbo].[users]
INSTEAD OF DELETE
AS
BEGIN
	SET NOCOUNT ON;
	UPDATE [dbo].[data] SET [owner] = NULL WHERE [owner] IN (SELECT [uid] FROM deleted);
	UPDATE [dbo].[data] SET [lastmoduser] = NULL WHERE [lastmoduser] IN (SELECT [uid] FROM deleted);
	DELETE FROM [dbo].[users] WHERE [uid] IN (SELECT [uid] FROM deleted);
END
GO

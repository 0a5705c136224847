SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 13.0.51: editing sessions carry a GUID, so
   one user may edit in several sessions. */

ALTER TABLE [dbo].[editusers] ADD [uguid] [nvarchar](36) NULL
GO

IF OBJECT_ID(N'[dbo].[STARTEDIT]', N'P') IS NOT NULL
	DROP PROCEDURE [dbo].[STARTEDIT]
GO

/* One editing session per user and session GUID: replaces what that session edited. */
CREATE PROCEDURE [dbo].[STARTEDIT]
	@id nvarchar(36),
	@lid int,
	@uid int,
	@uguid nvarchar(36)
AS
BEGIN
	SET NOCOUNT ON;
	DELETE FROM [dbo].[editusers] WHERE [uid] = @uid AND [uguid] = @uguid;
	INSERT INTO [dbo].[editusers] ([id], [lid], [uid], [editdate], [uguid])
	VALUES (@id, @lid, @uid, GETUTCDATE(), @uguid);
END
GO

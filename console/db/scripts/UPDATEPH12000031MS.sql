SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 12.0.31: language levels. Texts, embedded
   files and history entries belong to a level; the first level is inserted
   after this script. */

CREATE TABLE [dbo].[levels](
	[lid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[hk] [int] NULL DEFAULT ((0)),
	[desc] [nvarchar](127) NOT NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[datalevels](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[desc] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[editusers](
	[id] [nvarchar](36),
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[editdate] [datetime2] NULL DEFAULT (GETUTCDATE())
) ON [PRIMARY]
GO

ALTER TABLE [dbo].[data] ADD [editlid] [int] DEFAULT ((1))
GO
ALTER TABLE [dbo].[folders] ADD [istemplate] [smallint] NULL DEFAULT ((0))
GO
ALTER TABLE [dbo].[phrases] ADD [lid] [int] NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE
GO
ALTER TABLE [dbo].[embfiles] ADD [lid] [int] NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE
GO
ALTER TABLE [dbo].[datahistory] ADD [lid] [int] NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE
GO

CREATE NONCLUSTERED INDEX [IX_DATALEVELS_IDLID] ON [dbo].[datalevels] ([id], [lid]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_PHRASES_IDLID] ON [dbo].[phrases] ([id], [lid]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IDX_EDITID] ON [dbo].[editusers] ([id]) ON [PRIMARY]
GO

/* One item edited per user at a time. */
CREATE PROCEDURE [dbo].[STARTEDIT]
	@id nvarchar(36),
	@lid int,
	@uid int
AS
BEGIN
	SET NOCOUNT ON;
	DELETE FROM [dbo].[editusers] WHERE [uid] = @uid;
	INSERT INTO [dbo].[editusers] ([id], [lid], [uid], [editdate])
	VALUES (@id, @lid, @uid, GETUTCDATE());
END
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 15.0.4: folders filled by a query, the
   language of a text, comments on items, tags. */

ALTER TABLE [dbo].[folders] ADD [constr] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[folders] ADD [querystr] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[folders] ADD [fieldmap] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[folders] ADD [cachedyndata] [smallint] NOT NULL DEFAULT ((0))
GO
ALTER TABLE [dbo].[folders] ADD [cachedate] [datetime2] NULL
GO
ALTER TABLE [dbo].[phrases] ADD [lang] [nvarchar](127) NULL
GO
ALTER TABLE [dbo].[data] ADD [comment] [nvarchar](512) NULL
GO
ALTER TABLE [dbo].[datahistory] ADD [comment] [nvarchar](512) NULL
GO

CREATE TABLE [dbo].[tags](
	[tid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[name] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[datatags](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[tid] [int] NOT NULL REFERENCES [dbo].[tags] ([tid]) ON DELETE CASCADE
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[taglevels](
	[tid] [int] NOT NULL REFERENCES [dbo].[tags] ([tid]) ON DELETE CASCADE,
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[name] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[comments](
	[cid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[lid] [int] NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[flag] [int] NULL CONSTRAINT [DF_comments_flag] DEFAULT ((0)),
	[commentdate] [datetime2] NULL DEFAULT (GETUTCDATE()),
	[moddate] [datetime2] NULL DEFAULT (GETUTCDATE()),
	[text] [nvarchar](max) NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE NONCLUSTERED INDEX [IX_TAGS_NAME] ON [dbo].[tags] ([name]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_TAGLEVELS_TIDLID] ON [dbo].[taglevels] ([tid], [lid]) ON [PRIMARY]
GO

CREATE TRIGGER [dbo].[COM_SETDATES_UPD] ON [dbo].[comments]
AFTER UPDATE
AS
BEGIN
	SET NOCOUNT ON;
	UPDATE c SET [moddate] = GETUTCDATE()
	FROM [dbo].[comments] c
	INNER JOIN inserted i ON (c.[cid] = i.[cid]);
END
GO

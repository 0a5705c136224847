SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server. */

/* Decodes UTF-8 bytes kept in a byte-string column into Unicode text. */
CREATE FUNCTION [dbo].[DecodeUTF8String] (@value varchar(max))
RETURNS nvarchar(max)
AS
BEGIN
	DECLARE @result nvarchar(max), @i int, @len int, @c int, @c2 int, @c3 int;
	IF @value IS NULL
		RETURN NULL;
	SELECT @result = N'', @i = 1, @len = DATALENGTH(@value);
	WHILE @i <= @len
	BEGIN
		SET @c = ASCII(SUBSTRING(@value, @i, 1));
		IF @c < 128
		BEGIN
			SET @result = @result + NCHAR(@c);
			SET @i = @i + 1;
		END
		ELSE IF @c BETWEEN 192 AND 223
		BEGIN
			SET @c2 = ISNULL(ASCII(SUBSTRING(@value, @i + 1, 1)), 0);
			SET @result = @result + NCHAR(((@c & 31) * 64) | (@c2 & 63));
			SET @i = @i + 2;
		END
		ELSE
		BEGIN
			SET @c2 = ISNULL(ASCII(SUBSTRING(@value, @i + 1, 1)), 0);
			SET @c3 = ISNULL(ASCII(SUBSTRING(@value, @i + 2, 1)), 0);
			SET @result = @result + NCHAR(((@c & 15) * 4096) | ((@c2 & 63) * 64) | (@c3 & 63));
			SET @i = @i + 3;
		END
	END
	RETURN @result;
END
GO

/* Tables */

CREATE TABLE [dbo].[users](
	[uid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[value] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[workgroups](
	[wid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[value] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[domains](
	[did] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[value] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[levels](
	[lid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[hk] [int] NULL DEFAULT ((0)),
	[desc] [nvarchar](127) NOT NULL,
	[abbr] [nvarchar](16) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[data](
	[id] [nvarchar](36) NOT NULL PRIMARY KEY NONCLUSTERED,
	[pid] [nvarchar](36) NULL,
	[owner] [int] NULL REFERENCES [dbo].[users] ([uid]),
	[lastmoduser] [int] NULL REFERENCES [dbo].[users] ([uid]),
	[color] [int] NULL DEFAULT ((0)),
	[icon] [int] NULL,
	[createdate] [datetime2] DEFAULT (GETUTCDATE()),
	[moddate] [datetime2] DEFAULT (GETUTCDATE()),
	[pos] [int] NULL DEFAULT ((0)),
	[datatype] [smallint] NULL DEFAULT ((4)),
	[desc] [nvarchar](127) NULL,
	[atexttype] [smallint] NULL DEFAULT ((0)),
	[allowedapps] [nvarchar](512) NULL,
	[declinedapps] [nvarchar](512) NULL,
	[timingtype] [smallint] NULL DEFAULT ((0)),
	[timinginterval] [smallint] NULL DEFAULT ((0)),
	[cm] [smallint] NULL DEFAULT ((0)),
	[editlid] [int] DEFAULT ((1)),
	[tag] [int] NULL DEFAULT ((-1)),
	[restorepath] [nvarchar](max) NULL,
	[comment] [nvarchar](512) NULL,
	[trigger] [varbinary](max) NULL,
	[rowid] [int] IDENTITY(1,1) NOT NULL UNIQUE CLUSTERED,
	[pastetarget] [int] DEFAULT ((0)),
	[pasteparams] [nvarchar](512) NULL,
	[hint] [nvarchar](max) NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[folders](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[popupvis] [smallint] NULL DEFAULT ((-1)),
	[active] [smallint] NULL DEFAULT ((-1)),
	[istemplate] [smallint] NULL DEFAULT ((0)),
	[info] [nvarchar](max) NULL,
	[ltextadd] [nvarchar](512) NULL,
	[rtextadd] [nvarchar](512) NULL,
	[sortfield] [smallint] DEFAULT ((0)),
	[sortdir] [smallint] DEFAULT ((0)),
	[sortmode] [smallint] DEFAULT ((0)),
	[sortfield2] [smallint] DEFAULT ((-2)),
	[sortdir2] [smallint] DEFAULT ((0)),
	[constr] [nvarchar](max) NULL,
	[querystr] [nvarchar](max) NULL,
	[fieldmap] [nvarchar](max) NULL,
	[cachedyndata] [smallint] NOT NULL DEFAULT ((0)),
	[cachedate] [datetime2] NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[files](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[popupvis] [smallint] NULL DEFAULT ((-1)),
	[active] [smallint] NULL DEFAULT ((-1)),
	[info] [nvarchar](max) NULL,
	[ltextadd] [nvarchar](512) NULL,
	[rtextadd] [nvarchar](512) NULL,
	[sortfield] [smallint] DEFAULT ((0)),
	[sortdir] [smallint] DEFAULT ((0)),
	[sortmode] [smallint] DEFAULT ((0)),
	[sortfield2] [smallint] DEFAULT ((-2)),
	[sortdir2] [smallint] DEFAULT ((0)),
	[password] [nvarchar](127) NULL,
	[passcheck] [int] NULL DEFAULT ((0)),
	[localpath] [nvarchar](127) NULL,
	[networkpath] [nvarchar](127) NULL,
	[urlpath] [nvarchar](127) NULL,
	[ftppath] [nvarchar](127) NULL,
	[sqlpath] [nvarchar](127) NULL,
	[filetype] [smallint] NULL DEFAULT ((0)),
	[doudp] [smallint] NULL DEFAULT ((0)),
	[syncdate] [datetime2] DEFAULT (GETUTCDATE()),
	[chid] [int] DEFAULT ((0)),
	[hubchrowid] [int] DEFAULT ((0))
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[phrases](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[plain] [nvarchar](max) NULL,
	[rtf] [varbinary](max) NULL,
	[html] [nvarchar](max) NULL,
	[rtf1] [nvarchar](max) NULL,
	[rtfd] [varbinary](max) NULL,
	[lang] [nvarchar](127) NULL,
	[viewmode] [smallint] NULL DEFAULT ((0))
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[vars](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[value] [int] NULL DEFAULT ((0)),
	[inc] [int] NULL DEFAULT ((1))
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[embfiles](
	[fid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[type] [smallint] NULL DEFAULT ((0)),
	[data] [varbinary](max) NULL,
	[filename] [nvarchar](127) NOT NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[floats](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[x] [int] NOT NULL DEFAULT ((0)),
	[y] [int] NOT NULL DEFAULT ((0)),
	[width] [int] NOT NULL DEFAULT ((96)),
	[height] [int] NOT NULL DEFAULT ((20))
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[datausers](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[rights] [smallint] NOT NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[dataworkgroups](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[wid] [int] NOT NULL REFERENCES [dbo].[workgroups] ([wid]) ON DELETE CASCADE,
	[rights] [smallint] NOT NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[datadomains](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[did] [int] NOT NULL REFERENCES [dbo].[domains] ([did]) ON DELETE CASCADE,
	[rights] [smallint] NOT NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[editusers](
	[id] [nvarchar](36),
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[editdate] [datetime2] NULL DEFAULT (GETUTCDATE()),
	[uguid] [nvarchar](36) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[options](
	[oid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[version] [int] NULL,
	[historynum] [smallint] NULL DEFAULT ((100)),
	[historydays] [smallint] NULL DEFAULT ((0))
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[datahistory](
	[hid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]),
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[lastmoduser] [int] NULL,
	[color] [int] NULL DEFAULT ((0)),
	[icon] [int] NULL,
	[moddate] [datetime2],
	[desc] [nvarchar](127) NULL,
	[atexttype] [smallint] NULL DEFAULT ((0)),
	[allowedapps] [nvarchar](512) NULL,
	[declinedapps] [nvarchar](512) NULL,
	[timingtype] [smallint] NULL DEFAULT ((0)),
	[timinginterval] [smallint] NULL DEFAULT ((0)),
	[tag] [int] NULL DEFAULT ((-1)),
	[comment] [nvarchar](512) NULL,
	[trigger] [varbinary](max) NULL,
	[pastetarget] [int] DEFAULT ((0)),
	[pasteparams] [nvarchar](512) NULL,
	[hint] [nvarchar](max) NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[phraseshistory](
	[hid] [int] NOT NULL REFERENCES [dbo].[datahistory] ([hid]) ON DELETE CASCADE,
	[plain] [nvarchar](max) NULL,
	[rtf] [varbinary](max) NULL,
	[html] [nvarchar](max) NULL,
	[rtf1] [nvarchar](max) NULL,
	[rtfd] [varbinary](max) NULL,
	[viewmode] [smallint] NULL CONSTRAINT [DF_phraseshistory_viewmode] DEFAULT ((0))
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[historyfiles](
	[hid] [int] NOT NULL REFERENCES [dbo].[datahistory] ([hid]) ON DELETE CASCADE,
	[type] [smallint] NULL DEFAULT ((0)),
	[data] [varbinary](max) NULL,
	[filename] [nvarchar](127) NOT NULL
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[userstats](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[uid] [int] NOT NULL REFERENCES [dbo].[users] ([uid]) ON DELETE CASCADE,
	[count] [int] NULL DEFAULT ((0)),
	[synccount] [int] DEFAULT ((1)),
	[lastexec] [datetime2] NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[datalevels](
	[id] [nvarchar](36) REFERENCES [dbo].[data] ([id]) ON DELETE CASCADE,
	[lid] [int] NOT NULL REFERENCES [dbo].[levels] ([lid]) ON DELETE CASCADE,
	[desc] [nvarchar](127) NULL
) ON [PRIMARY]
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

CREATE TABLE [dbo].[deleteditems](
	[rowid] [int] IDENTITY(1,1) NOT NULL UNIQUE,
	[id] [nvarchar](36),
	[deldate] [datetime2] DEFAULT (GETUTCDATE()),
	[desc] [nvarchar](127) NULL,
	[datatype] [smallint] NULL DEFAULT ((4))
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[syncedchanges](
	[filename] [nvarchar](max),
	[uuid] [nvarchar](36),
	[syncdate] [datetime2] DEFAULT (GETUTCDATE())
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

/* Indexes */

CREATE NONCLUSTERED INDEX [IX_DATALEVELS_IDLID] ON [dbo].[datalevels] ([id], [lid]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_PHRASES_IDLID] ON [dbo].[phrases] ([id], [lid]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IDX_EDITID] ON [dbo].[editusers] ([id]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_USERSTATS_IDUID] ON [dbo].[userstats] ([id], [uid]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_TAGS_NAME] ON [dbo].[tags] ([name]) ON [PRIMARY]
GO
CREATE NONCLUSTERED INDEX [IX_TAGLEVELS_TIDLID] ON [dbo].[taglevels] ([tid], [lid]) ON [PRIMARY]
GO

/* History on save: saving a phrase item (cm = -1) stamps it and keeps its previous
   state of the edited level; options.historynum and options.historydays limit the
   entries kept per item (0: no limit). */
CREATE TRIGGER [dbo].[DATA_SETDATES_UPD] ON [dbo].[data]
AFTER UPDATE
AS
BEGIN
	SET NOCOUNT ON;
	IF NOT EXISTS (SELECT 1 FROM inserted WHERE [cm] = -1)
		RETURN;

	UPDATE d SET [moddate] = GETUTCDATE()
	FROM [dbo].[data] d
	INNER JOIN inserted i ON (d.[id] = i.[id])
	WHERE i.[cm] = -1;

	DECLARE @keepnum int, @keepdays int, @id nvarchar(36), @lid int, @hid int;
	SELECT @keepnum = MAX([historynum]), @keepdays = MAX([historydays]) FROM [dbo].[options];

	DECLARE saved CURSOR LOCAL FAST_FORWARD FOR
		SELECT o.[id], o.[editlid]
		FROM deleted o
		INNER JOIN inserted i ON (i.[id] = o.[id])
		WHERE i.[cm] = -1 AND o.[datatype] = 4 AND o.[createdate] IS NOT NULL
			AND o.[moddate] IS NOT NULL AND o.[editlid] IS NOT NULL;
	OPEN saved;
	FETCH NEXT FROM saved INTO @id, @lid;
	WHILE @@FETCH_STATUS = 0
	BEGIN
		INSERT INTO [dbo].[datahistory] ([id], [lid], [lastmoduser], [moddate], [color], [icon],
			[desc], [atexttype], [timingtype], [timinginterval], [allowedapps], [declinedapps],
			[comment], [trigger])
		SELECT [id], [editlid], [lastmoduser], [moddate], [color], [icon],
			[desc], [atexttype], [timingtype], [timinginterval], [allowedapps], [declinedapps],
			[comment], [trigger]
		FROM deleted WHERE [id] = @id;
		SET @hid = SCOPE_IDENTITY();

		INSERT INTO [dbo].[phraseshistory] ([hid], [plain], [rtf], [html], [rtf1], [rtfd], [viewmode])
		SELECT @hid, [plain], [rtf], [html], [rtf1], [rtfd], [viewmode]
		FROM [dbo].[phrases] WHERE [id] = @id AND [lid] = @lid;

		INSERT INTO [dbo].[historyfiles] ([hid], [type], [data], [filename])
		SELECT @hid, [type], [data], [filename]
		FROM [dbo].[embfiles] WHERE [id] = @id AND [lid] = @lid;

		IF ISNULL(@keepnum, 0) > 0
			DELETE FROM [dbo].[datahistory]
			WHERE [id] = @id AND [hid] NOT IN (
				SELECT TOP (@keepnum) h.[hid] FROM [dbo].[datahistory] h
				WHERE h.[id] = @id ORDER BY h.[moddate] DESC, h.[hid] DESC);

		IF ISNULL(@keepdays, 0) > 0
			DELETE FROM [dbo].[datahistory]
			WHERE [id] = @id AND [moddate] < DATEADD(day, -@keepdays, GETUTCDATE());

		FETCH NEXT FROM saved INTO @id, @lid;
	END
	CLOSE saved;
	DEALLOCATE saved;
END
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

/* Deleting items deletes their whole sub-trees and the history of every item in them. */
CREATE TRIGGER [dbo].[DELETEDATA_CONST] ON [dbo].[data]
INSTEAD OF DELETE
AS
BEGIN
	SET NOCOUNT ON;
	DECLARE @items TABLE ([id] nvarchar(36) NOT NULL PRIMARY KEY);

	INSERT INTO @items ([id]) SELECT DISTINCT [id] FROM deleted;
	WHILE @@ROWCOUNT > 0
		INSERT INTO @items ([id])
		SELECT d.[id] FROM [dbo].[data] d
		INNER JOIN @items p ON (d.[pid] = p.[id])
		WHERE NOT EXISTS (SELECT 1 FROM @items x WHERE x.[id] = d.[id]);

	DELETE FROM [dbo].[datahistory] WHERE [id] IN (SELECT [id] FROM @items);
	DELETE FROM [dbo].[data] WHERE [id] IN (SELECT [id] FROM @items);
END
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

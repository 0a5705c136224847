SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Phrases database, SQL Server, 13.0.11: item tags and restore paths, RTF
   text and RTF with embedded objects, and dates of the wider datetime2 type. */

ALTER TABLE [dbo].[data] ADD [tag] [int] NULL DEFAULT ((-1))
GO
ALTER TABLE [dbo].[data] ADD [restorepath] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[datahistory] ADD [tag] [int] NULL DEFAULT ((-1))
GO
ALTER TABLE [dbo].[phrases] ADD [rtf1] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[phrases] ADD [rtfd] [varbinary](max) NULL
GO
ALTER TABLE [dbo].[phraseshistory] ADD [rtf1] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[phraseshistory] ADD [rtfd] [varbinary](max) NULL
GO

/* A column's type changes only without its default constraint: each date
   column loses it, changes, and gets it back. */
DECLARE @dates TABLE ([tbl] sysname, [col] sysname, [def] nvarchar(200) NULL);
INSERT INTO @dates ([tbl], [col]) VALUES
	(N'data', N'createdate'), (N'data', N'moddate'), (N'datahistory', N'moddate'),
	(N'files', N'syncdate'), (N'editusers', N'editdate');
DECLARE @tbl sysname, @col sysname, @constraint sysname, @def nvarchar(200), @sql nvarchar(max);
DECLARE dates CURSOR LOCAL FAST_FORWARD FOR SELECT [tbl], [col] FROM @dates;
OPEN dates;
FETCH NEXT FROM dates INTO @tbl, @col;
WHILE @@FETCH_STATUS = 0
BEGIN
	SELECT @constraint = NULL, @def = NULL;
	SELECT @constraint = dc.[name], @def = dc.[definition]
	FROM sys.default_constraints dc
	INNER JOIN sys.columns c ON (c.[object_id] = dc.[parent_object_id] AND c.[column_id] = dc.[parent_column_id])
	WHERE dc.[parent_object_id] = OBJECT_ID(N'[dbo].' + QUOTENAME(@tbl)) AND c.[name] = @col;
	IF COL_LENGTH(N'[dbo].' + QUOTENAME(@tbl), @col) IS NOT NULL
	BEGIN
		IF @constraint IS NOT NULL
		BEGIN
			SET @sql = N'ALTER TABLE [dbo].' + QUOTENAME(@tbl) + N' DROP CONSTRAINT ' + QUOTENAME(@constraint);
			EXEC sp_executesql @sql;
		END
		SET @sql = N'ALTER TABLE [dbo].' + QUOTENAME(@tbl) + N' ALTER COLUMN ' + QUOTENAME(@col) + N' [datetime2] NULL';
		EXEC sp_executesql @sql;
		IF @def IS NOT NULL
		BEGIN
			SET @sql = N'ALTER TABLE [dbo].' + QUOTENAME(@tbl) + N' ADD DEFAULT ' + @def + N' FOR ' + QUOTENAME(@col);
			EXEC sp_executesql @sql;
		END
	END
	FETCH NEXT FROM dates INTO @tbl, @col;
END
CLOSE dates;
DEALLOCATE dates;
GO

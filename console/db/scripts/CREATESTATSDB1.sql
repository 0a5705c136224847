SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Statistics database, SQL Server. */

CREATE TABLE [dbo].[domains](
	[did] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[name] [nvarchar](127) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[users](
	[uid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[did] [int] NULL,
	[name] [nvarchar](127) NULL,
	[groups] [nvarchar](max) NULL,
	[speed] [smallint] NULL DEFAULT ((0)),
	[loan] [decimal](6, 2) NULL DEFAULT ((0)),
	CONSTRAINT [FK_DIDREF] FOREIGN KEY ([did]) REFERENCES [dbo].[domains] ([did])
		ON DELETE CASCADE ON UPDATE CASCADE
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[files](
	[fid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[guid] [nvarchar](36) NULL
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[descriptions](
	[descid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[fid] [int] NULL,
	[dataid] [nvarchar](36) NULL,
	[name] [nvarchar](127) NULL,
	CONSTRAINT [FK_DESCFIDREF] FOREIGN KEY ([fid]) REFERENCES [dbo].[files] ([fid])
		ON DELETE CASCADE ON UPDATE CASCADE,
	CONSTRAINT [UC_FIDDATAID] UNIQUE NONCLUSTERED ([fid], [dataid]) ON [PRIMARY]
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[actions](
	[aid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[uid] [int] NULL,
	[fid] [int] NULL,
	[pid] [nvarchar](36) NULL,
	[parenttype] [int] NULL DEFAULT ((0)),
	[dataid] [nvarchar](36) NULL,
	[datatype] [smallint] NULL DEFAULT ((0)),
	[action] [int] NULL,
	[actiondata] [int] NULL DEFAULT ((0)),
	[actiondata2] [int] NULL DEFAULT ((0)),
	[actiondatastr] [nvarchar](127) NULL,
	[actiondatastr2] [nvarchar](127) NULL,
	[date] [datetime2] NULL DEFAULT (GETUTCDATE()),
	CONSTRAINT [FK_UIDREF] FOREIGN KEY ([uid]) REFERENCES [dbo].[users] ([uid])
		ON DELETE CASCADE ON UPDATE CASCADE,
	CONSTRAINT [FK_FIDREF] FOREIGN KEY ([fid]) REFERENCES [dbo].[files] ([fid])
		ON DELETE CASCADE ON UPDATE CASCADE
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[options](
	[oid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[version] [int] NULL
) ON [PRIMARY]
GO

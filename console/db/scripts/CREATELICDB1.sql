SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

/* Client registry database, SQL Server. */

CREATE TABLE [dbo].[users](
	[uid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[domain] [nvarchar](64) NULL,
	[comp] [nvarchar](64) NULL,
	[user] [nvarchar](64) NULL,
	[ip] [nvarchar](15) NULL,
	[ver] [int] NULL CONSTRAINT [DF_users_ver] DEFAULT ((0)),
	[canwrite] [smallint] NULL,
	[canconfig] [smallint] NULL,
	[ismaster] [smallint] NOT NULL CONSTRAINT [DF_users_master] DEFAULT ((0)),
	[privatefolderactive] [smallint] NOT NULL CONSTRAINT [DF_users_private] DEFAULT ((0)),
	[blocked] [smallint] NULL CONSTRAINT [DF_users_blocked] DEFAULT ((0)),
	[statstime] [int] NULL CONSTRAINT [DF_users_statstime] DEFAULT ((0)),
	[statsmoney] [decimal](9, 2) NULL CONSTRAINT [DF_users_statsmoney] DEFAULT ((0)),
	[local] [smallint] NULL CONSTRAINT [DF_users_local] DEFAULT ((0)),
	[drv] [int] NULL CONSTRAINT [DF_users_drv] DEFAULT ((0)),
	[os] [smallint] NOT NULL CONSTRAINT [DF_users_os] DEFAULT ((0)),
	[extrainfo] [int] NOT NULL CONSTRAINT [DF_users_ei] DEFAULT ((0)),
	[prod] [smallint] NOT NULL CONSTRAINT [DF_users_prod] DEFAULT ((0)),
	CONSTRAINT [UNI_USERS] UNIQUE NONCLUSTERED ([domain], [comp], [user], [prod]) ON [PRIMARY]
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[cons](
	[uid] [int] NOT NULL,
	[connected] [smallint] NULL DEFAULT ((-1)),
	[lastcon] [datetime] NULL,
	CONSTRAINT [FK_UIDREF] FOREIGN KEY ([uid]) REFERENCES [dbo].[users] ([uid])
		ON DELETE CASCADE ON UPDATE CASCADE
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[options](
	[oid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[version] [int] NULL,
	[defwrite] [smallint] NULL DEFAULT ((-1)),
	[defconfig] [smallint] NULL DEFAULT ((-1)),
	[defprivate] [smallint] NOT NULL DEFAULT ((0)),
	[masteruser] [int] NULL,
	[globalcfg] [smallint] NULL DEFAULT ((0)),
	[cfg] [nvarchar](max) NULL,
	[extrainfo] [nvarchar](max) NULL,
	[maxzubver] [int] DEFAULT ((0)),
	[maxzubosxver] [int] DEFAULT ((0)),
	[maxktrver] [int] DEFAULT ((0)),
	CONSTRAINT [FK_MASTERREF] FOREIGN KEY ([masteruser]) REFERENCES [dbo].[users] ([uid])
		ON DELETE SET NULL ON UPDATE CASCADE
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

CREATE TABLE [dbo].[updates](
	[upid] [int] IDENTITY(1,1) NOT NULL PRIMARY KEY,
	[version] [int] NULL DEFAULT ((0)),
	[date] [datetime2] NULL,
	[updatemode] [smallint] NULL DEFAULT ((0)),
	[setup] [varbinary](max) NULL,
	[filename] [nvarchar](256) NULL,
	[installmode] [smallint] DEFAULT ((1)),
	[installtype] [smallint] DEFAULT ((0))
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO

/* The time of the last connection: set whenever a client reports itself connected. */
CREATE TRIGGER [dbo].[CONS_CONNECT] ON [dbo].[cons]
AFTER INSERT, UPDATE
AS
BEGIN
	SET NOCOUNT ON;
	UPDATE c SET [lastcon] = GETDATE()
	FROM [dbo].[cons] c
	INNER JOIN inserted i ON (c.[uid] = i.[uid])
	WHERE i.[connected] = -1;
END
GO

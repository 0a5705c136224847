/* Client registry 17000004: client installers stored for distribution.
   SQL Server. */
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

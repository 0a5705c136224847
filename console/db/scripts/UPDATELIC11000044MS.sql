/* Client registry 11000044: the root client, the global client configuration
   and the back-end each client uses. SQL Server. */
ALTER TABLE [dbo].[options] ADD [masteruser] [int] NULL
GO
ALTER TABLE [dbo].[options] ADD [globalcfg] [smallint] NULL DEFAULT ((0))
GO
ALTER TABLE [dbo].[options] ADD [cfg] [nvarchar](max) NULL
GO
ALTER TABLE [dbo].[options] ADD CONSTRAINT [FK_MASTERREF] FOREIGN KEY ([masteruser]) REFERENCES [dbo].[users] ([uid])
	ON DELETE SET NULL ON UPDATE CASCADE
GO
ALTER TABLE [dbo].[users] ADD [drv] [int] NULL CONSTRAINT [DF_users_drv] DEFAULT ((0))
GO

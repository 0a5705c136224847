/* Client registry 15000004: master clients and private folders. SQL Server. */
ALTER TABLE [dbo].[users] ADD [ismaster] [smallint] NOT NULL CONSTRAINT [DF_users_master] DEFAULT ((0))
GO
ALTER TABLE [dbo].[users] ADD [privatefolderactive] [smallint] NOT NULL CONSTRAINT [DF_users_private] DEFAULT ((0))
GO
ALTER TABLE [dbo].[options] ADD [defprivate] [smallint] NOT NULL DEFAULT ((0))
GO

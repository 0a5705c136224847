/* Client registry 13000011: the operating system of each client. SQL Server. */
ALTER TABLE [dbo].[users] ADD [os] [smallint] NOT NULL CONSTRAINT [DF_users_os] DEFAULT ((0))
GO

#include "SQLSearchThread.h"

TSQLSearchThread::TSQLSearchThread(QObject *parent) : QThread(parent)
{
}

TSQLSearchThread::~TSQLSearchThread()
{
    requestInterruption();
    wait();
}

void TSQLSearchThread::run()
{
}

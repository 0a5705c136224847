#pragma once

#include "MainWindowPage.h"

class QLabel;

// The Clients page (access users): its frame. The lists and their work
// come with the access users feature.
class ClientsPage : public MainWindowPage
{
    Q_OBJECT
public:
    explicit ClientsPage(QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::Clients; }

private:
    QLabel *UserListLbl = nullptr;
};

#pragma once

#include "MainWindowPage.h"

class QLabel;

// The Clients page (access users): its frame with the label over the name
// list, where the hint after the configuration wizard points. The access
// users feature brings the page's lists and work in a class derived from
// this one.
class ClientsPage : public MainWindowPage
{
    Q_OBJECT
public:
    explicit ClientsPage(QWidget *parent = nullptr);

    MainPage pageId() const override { return MainPage::Clients; }

    // The hint shown once the configuration wizard has closed: a help
    // bubble (text 505) at the label.
    void showConfigHint();

    QLabel *usrListLabel() const { return UsrListLbl; }

protected:
    // For a derived page that lays out the label itself.
    struct OwnLayout {};
    ClientsPage(OwnLayout, QWidget *parent);

private:
    void createLabel();

    QLabel *UsrListLbl = nullptr;
};

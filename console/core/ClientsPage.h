#pragma once

#include <QWidget>

class QLabel;

// The Clients page (access users): its frame. The lists and their work
// come with the access users feature; the main window needs the user-name
// list label (the hint after the wizard points at it).
class ClientsPage : public QWidget
{
    Q_OBJECT
public:
    explicit ClientsPage(QWidget *parent = nullptr);

    QLabel *UserListLbl = nullptr;
};

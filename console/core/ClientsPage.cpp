/*
 * Builds the Clients page's frame: one username label at the top of a vertical layout, with a
 * stretch below holding it there.
 */
#include "ClientsPage.h"

#include "FormTranslator.h"

#include <QLabel>
#include <QVBoxLayout>

ClientsPage::ClientsPage(QWidget *parent) : MainWindowPage(parent)
{
    setObjectName(QStringLiteral("ClientsPage"));
    UserListLbl = new QLabel(QStringLiteral("Username:"), this);
    UserListLbl->setObjectName(QStringLiteral("UserListLbl"));
    FormTranslator::setTag(UserListLbl, 281);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(UserListLbl);
    layout->addStretch(1);
}

/*
 * Builds the Clients page's label with its translation tag. The public constructor stacks the
 * label over a stretch, while the OwnLayout one leaves its placement to a derived page.
 * showConfigHint points a help bubble at that label, with an English fallback.
 */
#include "ClientsPage.h"

#include "BubbleHelpDlg.h"
#include "FormTranslator.h"
#include "TextFormat.h"

#include <QLabel>
#include <QVBoxLayout>

ClientsPage::ClientsPage(QWidget *parent) : MainWindowPage(parent)
{
    createLabel();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(UsrListLbl);
    layout->addStretch(1);
}

// No layout is created here, so the label appears only where the derived page places it.
ClientsPage::ClientsPage(OwnLayout, QWidget *parent) : MainWindowPage(parent)
{
    createLabel();
}

void ClientsPage::createLabel()
{
    setObjectName(QStringLiteral("ClientsPage"));
    UsrListLbl = new QLabel(QStringLiteral("Username:"), this);
    UsrListLbl->setObjectName(QStringLiteral("UsrListLbl"));
    // The tag lets FormTranslator replace the initial English caption.
    FormTranslator::setTag(UsrListLbl, 281);
}

void ClientsPage::showConfigHint()
{
    ShowBubbleHelp(UsrListLbl, textOr(505, QStringLiteral("Grant access to the shared databases here.")));
}

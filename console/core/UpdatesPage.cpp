/*
 * Builds the Online Updates page: an update group above a proxy group, both pushed to the top by a
 * stretch. In the update group, three right-aligned labels fill column 0 of a grid, and the
 * installer controls are placed into that same grid. Each captioned widget gets an object name and
 * a FormTranslator number tag next to its English caption.
 */
#include "UpdatesPage.h"

#include "FormTranslator.h"
#include "InstallerControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

UpdatesPage::UpdatesPage(QWidget *parent) : MainWindowPage(parent)
{
    setObjectName(QStringLiteral("UpdatesPage"));
    UpdateGroup = new QGroupBox(QStringLiteral("Online Updates"), this);
    UpdateGroup->setObjectName(QStringLiteral("UpdateGroup"));
    FormTranslator::setTag(UpdateGroup, 603);
    AutoCheckLbl = new QLabel(QStringLiteral("Auto-check for"), UpdateGroup);
    AutoCheckLbl->setObjectName(QStringLiteral("AutoCheckLbl"));
    FormTranslator::setTag(AutoCheckLbl, 612);
    StatusLbl = new QLabel(QStringLiteral("Status:"), UpdateGroup);
    StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
    FormTranslator::setTag(StatusLbl, 618);
    UpdateFileLbl = new QLabel(QStringLiteral("Update file:"), UpdateGroup);
    UpdateFileLbl->setObjectName(QStringLiteral("UpdateFileLbl"));
    FormTranslator::setTag(UpdateFileLbl, 619);
    auto *grid = new QGridLayout(UpdateGroup);
    grid->addWidget(AutoCheckLbl, 0, 0, Qt::AlignRight);
    grid->addWidget(StatusLbl, 1, 0, Qt::AlignRight);
    grid->addWidget(UpdateFileLbl, 2, 0, Qt::AlignRight);
    // Column 1 takes all spare width, so the labels keep their natural size and the installer
    // controls widen with the page.
    grid->setColumnStretch(1, 1);
    m_installer = new InstallerControls(UpdateGroup);
    m_installer->placeInto(grid, 1, 2, 3);

    ProxyGroup = new QGroupBox(QStringLiteral("Proxy settings"), this);
    ProxyGroup->setObjectName(QStringLiteral("ProxyGroup"));
    FormTranslator::setTag(ProxyGroup, 622);
    // Nothing is placed in the proxy group here, so this minimum height is what keeps it visible
    // as a frame.
    ProxyGroup->setMinimumHeight(80);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(UpdateGroup);
    layout->addWidget(ProxyGroup);
    // The stretch takes the leftover height, so both groups keep their own heights at the top of
    // the page.
    layout->addStretch(1);
}

/*
 * Builds the Phrases page and shows a LocationFields result in it. The page holds six read-only
 * fields in a panel, Windows and Mac groups, reload, configure and generate buttons with a connect
 * animation, and a history group. refreshLocations collects the settings, the enabled state and
 * the last server answer, and passes them through LocationFields::compute to showLocations.
 * showLocations moves the field panel into or out of the Windows group, sets labels, texts,
 * colours and visibility, then reapplies the stretch factors. setUiEnabled only records state; the
 * fields change on the next refreshLocations.
 */
#include "PhrasesPage.h"

#include "AppIcons.h"
#include "ConsoleSettings.h"
#include "DiscoveryProtocol.h"
#include "FormTranslator.h"
#include "LoadingAnimation.h"
#include "TextFormat.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Frameless and read-only, so the fields read as display text.
QLineEdit *readOnlyField(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFrame(false);
    return e;
}

QLabel *taggedLabel(QWidget *parent, const QString &name, const QString &text, int tag)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    FormTranslator::setTag(l, tag);
    return l;
}

} // namespace

PhrasesPage::PhrasesPage(const ConsoleSettings *settings, QWidget *parent)
    : PhrasesPageApi(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("PhrasesPage"));

    LocationGroup = new QGroupBox(QStringLiteral("License database:"), this);
    LocationGroup->setObjectName(QStringLiteral("LocationGroup"));
    FormTranslator::setTag(LocationGroup, 70);

    WindowsGroup = new QGroupBox(QStringLiteral("Windows"), LocationGroup);
    WindowsGroup->setObjectName(QStringLiteral("WindowsGroup"));
    FormTranslator::setTag(WindowsGroup, 606);
    MacGroup = new QGroupBox(QStringLiteral("Mac"), LocationGroup);
    MacGroup->setObjectName(QStringLiteral("MacGroup"));
    FormTranslator::setTag(MacGroup, 607);

    // The field panel: six labelled read-only fields.
    FieldPanel = new QWidget(LocationGroup);
    FieldPanel->setObjectName(QStringLiteral("FieldPanel"));
    auto *grid = new QFormLayout(FieldPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    // These four tables are indexed in LocationFields::Field order and must stay in step with that
    // enum. The last three tags match the default label numbers of LocationFields.
    static const char *const labelNames[] = {"VendorLbl", "AuthLbl", "ServerLbl", "PhrasesLbl", "LicenseLbl",
                                             "StatsLbl"};
    static const char *const fieldNames[] = {"VendorEdit", "AuthEdit", "ServerEdit", "PhrasesEdit", "LicenseEdit",
                                             "StatsEdit"};
    static const char *const labelTexts[] = {"Vendor:", "Authentication:", "Server:", "Phrases database:",
                                             "License database:", "Statistics database:"};
    static const int labelTags[] = {608, 609, 610, 76, 73, 508};
    for (int i = 0; i < LocationFields::FieldCount; ++i) {
        FieldLabels[i] = taggedLabel(FieldPanel, QString::fromLatin1(labelNames[i]), QString::fromLatin1(labelTexts[i]),
                                     labelTags[i]);
        Fields[i] = readOnlyField(FieldPanel, QString::fromLatin1(fieldNames[i]));
        grid->addRow(FieldLabels[i], Fields[i]);
    }
    // An empty layout so that showLocations can move the field panel into this group through
    // layout().
    new QVBoxLayout(WindowsGroup);

    auto *mac = new QFormLayout(MacGroup);
    MacServerEdit = readOnlyField(MacGroup, QStringLiteral("MacServerEdit"));
    MacPortEdit = readOnlyField(MacGroup, QStringLiteral("MacPortEdit"));
    MacPhrasesEdit = readOnlyField(MacGroup, QStringLiteral("MacPhrasesEdit"));
    MacLicenseEdit = readOnlyField(MacGroup, QStringLiteral("MacLicenseEdit"));
    mac->addRow(taggedLabel(MacGroup, QStringLiteral("MacServerLbl"), QStringLiteral("Server:"), 610), MacServerEdit);
    mac->addRow(taggedLabel(MacGroup, QStringLiteral("MacPortLbl"), QStringLiteral("Port:"), 611), MacPortEdit);
    mac->addRow(taggedLabel(MacGroup, QStringLiteral("MacPhrasesLbl"), QStringLiteral("Phrases database name:"), 141),
                MacPhrasesEdit);
    mac->addRow(taggedLabel(MacGroup, QStringLiteral("MacLicenseLbl"), QStringLiteral("License database name:"), 142),
                MacLicenseEdit);

    // Sizes scale from 96 dpi, which is also used when the reported DPI is not positive. At 144
    // dpi the icon becomes 48 by 48.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    ReloadBtn = new QToolButton(LocationGroup);
    ReloadBtn->setObjectName(QStringLiteral("ReloadBtn"));
    ReloadBtn->setIcon(AppIcons::icon(QStringLiteral("BUTTON_ICON_3"), dpi, AppIcons::SizeClass::Large));
    ReloadBtn->setIconSize(QSize(32 * dpi / 96, 32 * dpi / 96));
    ConnectAnim = new LoadingAnimation(LocationGroup);
    ConnectAnim->hide();
    ConfigBtn = new QPushButton(QStringLiteral("Configure"), LocationGroup);
    ConfigBtn->setObjectName(QStringLiteral("ConfigBtn"));
    FormTranslator::setTag(ConfigBtn, 75);
    connect(ConfigBtn, &QPushButton::clicked, this, &PhrasesPage::configureClicked);
    GenerateBtn = new QPushButton(QStringLiteral("Generate a configuration file for the clients"), LocationGroup);
    GenerateBtn->setObjectName(QStringLiteral("GenerateBtn"));
    FormTranslator::setTag(GenerateBtn, 78);
    connect(GenerateBtn, &QPushButton::clicked, this, &PhrasesPage::generateClicked);

    fGroupsLayout = new QHBoxLayout;
    fGroupsLayout->setSpacing(8 * dpi / 96);
    fGroupsLayout->addWidget(FieldPanel);
    fGroupsLayout->addWidget(WindowsGroup);
    fGroupsLayout->addWidget(MacGroup);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ReloadBtn);
    buttons->addWidget(ConnectAnim, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(ConfigBtn);
    buttons->addWidget(GenerateBtn);
    auto *locLayout = new QVBoxLayout(LocationGroup);
    locLayout->addLayout(fGroupsLayout);
    locLayout->addLayout(buttons);
    // Keep the button row in place when the animation hides.
    QSizePolicy keep = ConnectAnim->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ConnectAnim->setSizePolicy(keep);

    HistoryGroup = new QGroupBox(QStringLiteral("History:"), this);
    HistoryGroup->setObjectName(QStringLiteral("HistoryGroup"));
    FormTranslator::setTag(HistoryGroup, 130);
    HistoryGroup->setMinimumHeight(120 * dpi / 96);
    new QVBoxLayout(HistoryGroup);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LocationGroup);
    layout->addWidget(HistoryGroup);
    layout->addStretch(1);
}

void PhrasesPage::showLocations(const LocationFields &f)
{
    // SQL Server: the field panel sits in the Windows group beside the Mac
    // group; other back-ends: directly in the location group, full width.
    if (f.windowsGroup && FieldPanel->parentWidget() != WindowsGroup) {
        // Adding the panel to the Windows group's layout also reparents it to that group.
        fGroupsLayout->removeWidget(FieldPanel);
        WindowsGroup->layout()->addWidget(FieldPanel);
    } else if (!f.windowsGroup && FieldPanel->parentWidget() != LocationGroup) {
        WindowsGroup->layout()->removeWidget(FieldPanel);
        // Removing the panel from a layout does not reparent it, so it is moved back to the
        // location group explicitly.
        FieldPanel->setParent(LocationGroup);
        fGroupsLayout->insertWidget(0, FieldPanel);
    }
    WindowsGroup->setVisible(f.windowsGroup);
    MacGroup->setVisible(f.macGroup);
    // A widget given a new parent is hidden, so the panel is shown again after any move.
    FieldPanel->setVisible(true);
    fWindowsGroupShown = f.windowsGroup;
    if (!f.windowsGroup)
        FieldPanel->setMinimumHeight(0);

    // Maps the label numbers from LocationFields to fallback captions; 508 and any unknown number
    // take the statistics default.
    const auto label = [](int n) {
        switch (n) {
        case 141: return textOr(n, QStringLiteral("Phrases database name:"));
        case 142: return textOr(n, QStringLiteral("License database name:"));
        case 509: return textOr(n, QStringLiteral("Statistics database name:"));
        case 76: return textOr(n, QStringLiteral("Phrases database:"));
        case 73: return textOr(n, QStringLiteral("License database:"));
        default: return textOr(n, QStringLiteral("Statistics database:"));
        }
    };
    FieldLabels[LocationFields::PhrasesDb]->setText(label(f.phrasesLabel));
    FieldLabels[LocationFields::LicenseDb]->setText(label(f.licenseLabel));
    FieldLabels[LocationFields::StatsDb]->setText(label(f.statsLabel));
    // The tags are updated as well, so later translation uses the label numbers now shown.
    FormTranslator::setTag(FieldLabels[LocationFields::PhrasesDb], f.phrasesLabel);
    FormTranslator::setTag(FieldLabels[LocationFields::LicenseDb], f.licenseLabel);
    FormTranslator::setTag(FieldLabels[LocationFields::StatsDb], f.statsLabel);

    for (int i = 0; i < LocationFields::FieldCount; ++i) {
        Fields[i]->setText(f.text[i]);
        QPalette pal = Fields[i]->palette();
        pal.setColor(QPalette::Text, f.colour(LocationFields::Field(i)));
        Fields[i]->setPalette(pal);
        // Puts the cursor at the start so that long values show their beginning.
        Fields[i]->setCursorPosition(0);
    }
    FieldLabels[LocationFields::StatsDb]->setVisible(f.statsVisible);
    Fields[LocationFields::StatsDb]->setVisible(f.statsVisible);
    GenerateBtn->setEnabled(f.generateEnabled);
    MacServerEdit->setText(f.macServer);
    MacPortEdit->setText(f.macPort);
    MacPhrasesEdit->setText(f.macPhrasesDb);
    MacLicenseEdit->setText(f.macLicenseDb);
    layoutGroups();
}

void PhrasesPage::refreshLocations()
{
    LocationFields::Input in;
    in.driver = m_settings->DBDriver;
    in.osAuth = m_settings->DoOsAuth;
    in.phrasesLocation = m_settings->PhrasesDBLocation;
    in.licenseLocation = m_settings->LicenseDBLocation;
    in.statsLocation = m_settings->StatsDBLocation;
    in.uiEnabled = m_uiEnabled;
    in.computerName = Discovery::computerName();
    in.localAddress = ServerAddressQuery::localAddress();
    in.serverAnswer = m_serverAnswer;
    showLocations(LocationFields::compute(in));
}

void PhrasesPage::setServerAnswer(const ServerAddressQuery::ServerAnswer &answer)
{
    m_serverAnswer = answer;
    refreshLocations();
}

// Disabling drops the stored server answer, so a later refresh does not show an answer from a
// connection that has ended.
void PhrasesPage::setUiEnabled(bool enabled)
{
    m_uiEnabled = enabled;
    if (!enabled)
        m_serverAnswer = {};
    HistoryGroup->setEnabled(enabled);
}

void PhrasesPage::setHistoryGroup(QGroupBox *group)
{
    // A null group or the current one is ignored. The new group takes the old one's place and
    // enabled state, and both the layout item returned by replaceWidget and the old group are
    // deleted.
    if (!group || group == HistoryGroup)
        return;
    group->setParent(this);
    group->setEnabled(HistoryGroup->isEnabled());
    delete layout()->replaceWidget(HistoryGroup, group);
    delete HistoryGroup;
    HistoryGroup = group;
}

void PhrasesPage::setReloadAction(QAction *action)
{
    // The action takes the button's icon, because the button shows the icon of its default action.
    const QIcon icon = ReloadBtn->icon();
    action->setIcon(icon);
    ReloadBtn->setDefaultAction(action);
}

void PhrasesPage::showConnectAnimation(bool show)
{
    if (show)
        ConnectAnim->start();
    else
        ConnectAnim->stop();
}

void PhrasesPage::layoutGroups()
{
    // Equal stretch gives the two groups half of the width each.
    fGroupsLayout->setStretchFactor(WindowsGroup, 1);
    fGroupsLayout->setStretchFactor(MacGroup, 1);
    fGroupsLayout->setStretchFactor(FieldPanel, 1);
}

// The stretch factors are reapplied after every resize.
void PhrasesPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutGroups();
}

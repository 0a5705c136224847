/*
 * Builds the Online Updates page in code: the update group, the installer controls placed inside
 * it, and the proxy group. Each widget is named through FormTranslator. The page turns widget
 * changes into its own signals (updateModeChanged, checkRequested, cancelRequested, proxyEdited,
 * systemProxyChosen). State comes back in through setters (setUpdateMode, setChecking,
 * setDownloading, showProxy), which use QSignalBlocker or the m_showing flag so that pushing state
 * in does not echo back out as a user change. The constructor's order matters:
 * createInstallerControls puts its widget into UpdateGroup and InstallerSlot, which
 * createUpdateGroup must have made first.
 */
#include "UpdatesPage.h"

#include "FormTranslator.h"
#include "InstallerControls.h"
#include "LoadingAnimation.h"
#include "TextFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Clicking the label "Auto-check for" toggles its box.
class ToggleLabel : public QLabel
{
public:
    ToggleLabel(const QString &text, QCheckBox *box, QWidget *parent) : QLabel(text, parent), m_box(box) {}

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Only a left click toggles the box, and only while the box is enabled; the base handler
        // still runs for every release.
        if (e->button() == Qt::LeftButton && m_box->isEnabled())
            m_box->toggle();
        QLabel::mouseReleaseEvent(e);
    }

private:
    QCheckBox *m_box;
};

} // namespace

UpdatesPage::UpdatesPage(QWidget *parent) : MainWindowPage(parent)
{
    setObjectName(QStringLiteral("UpdatesPage"));
    createUpdateGroup();
    createInstallerControls();
    createProxyGroup();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(UpdateGroup);
    layout->addWidget(ProxyGroup);
    layout->addStretch(1);
    // Starts ticked on the first combo item (mode 1) and with the default proxy values (system
    // mode, port 80) until the owner loads the real ones.
    setUpdateMode(1);
    showProxy(ProxyValues());
}

void UpdatesPage::createUpdateGroup()
{
    UpdateGroup = FormTranslator::named(new QGroupBox(QStringLiteral("Online Updates"), this), "UpdateGroup", 603);
    AutoCheck = FormTranslator::named(new QCheckBox(UpdateGroup), "AutoCheck");
    AutoCheckLbl = FormTranslator::named(new ToggleLabel(QStringLiteral("Auto-check for"), AutoCheck, UpdateGroup), "AutoCheckLbl", 612);
    UpdatesCombo = FormTranslator::named(new QComboBox(UpdateGroup), "UpdatesCombo", 614);
    UpdatesCombo->addItems({QStringLiteral("Important updates"), QStringLiteral("Not important updates"),
                            QStringLiteral("Experimental versions"), QStringLiteral("Beta versions")});
    CheckBtn = FormTranslator::named(new QPushButton(QStringLiteral("Check now"), UpdateGroup), "CheckBtn");
    // The combo is usable only while the box is ticked; the signal carries the whole mode, so
    // unticking sends 0.
    connect(AutoCheck, &QCheckBox::toggled, this, [this](bool on) {
        UpdatesCombo->setEnabled(on);
        Q_EMIT updateModeChanged(updateMode());
    });
    // Emitted even when the combo changes while unticked; the mode sent is then 0.
    connect(UpdatesCombo, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT updateModeChanged(updateMode()); });
    connect(CheckBtn, &QPushButton::clicked, this, &UpdatesPage::checkRequested);

    // The download state: the animation centred on the Cancel button's
    // height, the button. Text 103 shows in the installer status
    // (UpdateStatusLbl2 of the installer controls).
    DownAnimImg = FormTranslator::named(new LoadingAnimation(UpdateGroup), "DownAnimImg");
    CancelUpdBtn = FormTranslator::named(new QPushButton(QStringLiteral("Cancel"), UpdateGroup), "CancelUpdBtn", 621);
    connect(CancelUpdBtn, &QPushButton::clicked, this, &UpdatesPage::cancelRequested);
    // Both stay hidden until setDownloading(true).
    DownAnimImg->hide();
    CancelUpdBtn->hide();

    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(AutoCheck);
    checkRow->addWidget(UpdatesCombo);
    checkRow->addStretch(1);
    checkRow->addWidget(CheckBtn);
    auto *downloadRow = new QHBoxLayout;
    downloadRow->addStretch(1);
    downloadRow->addWidget(DownAnimImg, 0, Qt::AlignVCenter);
    downloadRow->addWidget(CancelUpdBtn);

    auto *grid = new QGridLayout(UpdateGroup);
    grid->addWidget(AutoCheckLbl, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addLayout(checkRow, 0, 1);
    // The installer distribution's controls (setInstallerWidget) go here.
    InstallerSlot = new QVBoxLayout;
    InstallerSlot->setContentsMargins(0, 0, 0, 0);
    // Row 1 spans both columns, so the installer controls line up under the label column as well
    // as the check row.
    grid->addLayout(InstallerSlot, 1, 0, 1, 2);
    grid->addLayout(downloadRow, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Sets the button's initial text through textOr, the same way later state changes do.
    setChecking(false);
}

void UpdatesPage::createInstallerControls()
{
    // The installer distribution: its status texts beside "Status:" and
    // "Update file:", the action button and the auto-install box.
    auto *box = new QWidget;
    // The installer controls put their status label in row 0 beside "Status:", the file row in row
    // 1 beside "Update file:", and the auto-install box in row 2.
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    StatusLbl = FormTranslator::named(new QLabel(QStringLiteral("Status:"), box), "StatusLbl", 618);
    UpdateFileLbl = FormTranslator::named(new QLabel(QStringLiteral("Update file:"), box), "UpdateFileLbl", 619);
    grid->addWidget(StatusLbl, 0, 0, Qt::AlignRight);
    grid->addWidget(UpdateFileLbl, 1, 0, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    m_installer = new InstallerControls(box);
    m_installer->placeInto(grid, 0, 1, 2);
    // Reparents the container to UpdateGroup, so the page owns it from here on.
    setInstallerWidget(box);
}

void UpdatesPage::createProxyGroup()
{
    ProxyGroup = FormTranslator::named(new QGroupBox(QStringLiteral("Proxy settings"), this), "ProxyGroup", 622);
    SystemProxyBtn = FormTranslator::named(new QRadioButton(QStringLiteral("Obtain configuration from the system"), ProxyGroup),
                           "SystemProxyBtn", 623);
    ManualProxyBtn = FormTranslator::named(new QRadioButton(QStringLiteral("Manual proxy configuration"), ProxyGroup),
                           "ManualProxyBtn", 624);
    ProxyServerLbl = FormTranslator::named(new QLabel(QStringLiteral("Server:"), ProxyGroup), "ProxyServerLbl", 610);
    ProxyPortLbl = FormTranslator::named(new QLabel(QStringLiteral("Port:"), ProxyGroup), "ProxyPortLbl", 611);
    ProxyUserLbl = FormTranslator::named(new QLabel(QStringLiteral("Username:"), ProxyGroup), "ProxyUserLbl", 251);
    ProxyPasswordLbl = FormTranslator::named(new QLabel(QStringLiteral("Password:"), ProxyGroup), "ProxyPasswordLbl", 252);
    ProxyServerEdit = FormTranslator::named(new QLineEdit(ProxyGroup), "ProxyServerEdit");
    ProxyPortEdit = FormTranslator::named(new QSpinBox(ProxyGroup), "ProxyPortEdit");
    // The range keeps the port valid for TCP; 80 is the default that showProxy also falls back to.
    ProxyPortEdit->setRange(1, 65535);
    ProxyPortEdit->setValue(80);
    ProxyUserEdit = FormTranslator::named(new QLineEdit(ProxyGroup), "ProxyUserEdit");
    ProxyPasswordEdit = FormTranslator::named(new QLineEdit(ProxyGroup), "ProxyPasswordEdit");
    ProxyPasswordEdit->setEchoMode(QLineEdit::Password);
    ProxyServerLbl->setBuddy(ProxyServerEdit);
    ProxyPortLbl->setBuddy(ProxyPortEdit);
    ProxyUserLbl->setBuddy(ProxyUserEdit);
    ProxyPasswordLbl->setBuddy(ProxyPasswordEdit);

    auto *grid = new QGridLayout(ProxyGroup);
    grid->addWidget(SystemProxyBtn, 0, 0, 1, 4);
    grid->addWidget(ManualProxyBtn, 1, 0, 1, 4);
    grid->addWidget(ProxyServerLbl, 2, 0, Qt::AlignRight);
    grid->addWidget(ProxyServerEdit, 2, 1);
    grid->addWidget(ProxyPortLbl, 2, 2, Qt::AlignRight);
    grid->addWidget(ProxyPortEdit, 2, 3);
    grid->addWidget(ProxyUserLbl, 3, 0, Qt::AlignRight);
    grid->addWidget(ProxyUserEdit, 3, 1);
    grid->addWidget(ProxyPasswordLbl, 3, 2, Qt::AlignRight);
    grid->addWidget(ProxyPasswordEdit, 3, 3);
    grid->setColumnStretch(1, 1);

    // Only ManualProxyBtn is connected; because toggled fires both when it is checked and when it
    // is unchecked, every switch between the two buttons arrives here exactly once. During
    // showProxy only the edits' enabled state changes.
    connect(ManualProxyBtn, &QRadioButton::toggled, this, [this](bool manual) {
        enableProxyEdits();
        if (m_showing)
            return;
        if (manual)
            proxyChanged();
        else
            Q_EMIT systemProxyChosen();
    });
    // textEdited fires only for typing, not setText, but the spin box's valueChanged also fires on
    // setValue; that is why proxyChanged checks m_showing.
    for (QLineEdit *e : {ProxyServerEdit, ProxyUserEdit, ProxyPasswordEdit})
        connect(e, &QLineEdit::textEdited, this, [this] { proxyChanged(); });
    connect(ProxyPortEdit, &QSpinBox::valueChanged, this, [this] { proxyChanged(); });
}

int UpdatesPage::updateMode() const
{
    // For example, ticked with the third item (index 2) gives 3; unticked gives 0, whatever item
    // is selected.
    return AutoCheck->isChecked() ? UpdatesCombo->currentIndex() + 1 : 0;
}

void UpdatesPage::setUpdateMode(int mode)
{
    // With signals blocked, the toggled handler does not run, so the combo's enabled state is set
    // by hand at the end.
    const QSignalBlocker b1(AutoCheck);
    const QSignalBlocker b2(UpdatesCombo);
    if (mode != 0) {
        AutoCheck->setChecked(true);
        // qBound clamps the index; mode 9 with four items selects index 3, and a negative mode
        // selects index 0.
        UpdatesCombo->setCurrentIndex(qBound(0, mode - 1, UpdatesCombo->count() - 1));
    } else {
        AutoCheck->setChecked(false);
    }
    UpdatesCombo->setEnabled(AutoCheck->isChecked());
}

void UpdatesPage::setChecking(bool checking)
{
    CheckBtn->setEnabled(!checking);
    // textOr supplies the shown English text when the numbered text is missing.
    CheckBtn->setText(checking ? textOr(111, QStringLiteral("Checking...")) : textOr(112, QStringLiteral("Check now")));
}

void UpdatesPage::setDownloading(bool downloading)
{
    m_downloading = downloading;
    DownAnimImg->setFixedSize(DownAnimImg->sizeHint());
    DownAnimImg->setVisible(downloading);
    // The animation runs only while it is visible.
    if (downloading)
        DownAnimImg->start();
    else
        DownAnimImg->stop();
    CancelUpdBtn->setVisible(downloading);
}

UpdatesPage::ProxyValues UpdatesPage::proxyValues() const
{
    ProxyValues v;
    v.manual = ManualProxyBtn->isChecked();
    v.server = ProxyServerEdit->text();
    v.port = ProxyPortEdit->value();
    v.userName = ProxyUserEdit->text();
    v.password = ProxyPasswordEdit->text();
    return v;
}

void UpdatesPage::showProxy(const ProxyValues &values)
{
    // m_showing stays true across every change below, so the radio toggle and the spin box's
    // valueChanged emit neither proxyEdited nor systemProxyChosen.
    m_showing = true;
    (values.manual ? ManualProxyBtn : SystemProxyBtn)->setChecked(true);
    ProxyServerEdit->setText(values.server);
    // The system's value may lack a port (0): the spin edit keeps 80 then.
    ProxyPortEdit->setValue(values.port > 0 ? values.port : 80);
    ProxyUserEdit->setText(values.userName);
    ProxyPasswordEdit->setText(values.password);
    // Called explicitly because toggled does not fire when the chosen button was already checked.
    enableProxyEdits();
    m_showing = false;
}

void UpdatesPage::enableProxyEdits()
{
    const bool manual = ManualProxyBtn->isChecked();
    // The labels are included so the whole manual block greys out together.
    for (QWidget *w : std::initializer_list<QWidget *>{ProxyServerLbl, ProxyPortLbl, ProxyUserLbl, ProxyPasswordLbl,
                                                       ProxyServerEdit, ProxyPortEdit, ProxyUserEdit,
                                                       ProxyPasswordEdit})
        w->setEnabled(manual);
}

void UpdatesPage::proxyChanged()
{
    if (!m_showing)
        Q_EMIT proxyEdited(proxyValues());
}

void UpdatesPage::setInstallerWidget(QWidget *widget)
{
    // A null widget is ignored. Otherwise the page becomes its parent and the slot places it under
    // the check row.
    if (!widget)
        return;
    widget->setParent(UpdateGroup);
    InstallerSlot->addWidget(widget);
}

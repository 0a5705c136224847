/*
 * Presents and drives the installer distribution: two status labels, a "..." button that opens a
 * menu of actions, and an auto-install box. The widgets are placed in the given parent, while the
 * object itself is only a QObject. RefreshStatus gathers stored installers and outdated-client
 * counts from the data module m_dm, lets InstallerRules::status judge them, and applyStatus paints
 * the resulting Status. Storing an installer, whether uploaded by the user or downloaded by the
 * update check, goes through InstallerStore: startStore opens a window-modal progress box,
 * storeProgressed updates it, and storeDone closes it, reports the outcome and starts the next job
 * waiting in m_waiting. runAction catches database errors from single actions and shows them.
 */
#include "InstallerControls.h"

#include "AnyDBDataU.h"
#include "FileVersionInfo.h"
#include "FormTranslator.h"
#include "TextFormat.h"
#include "VersionNumbers.h"
#include "ZubExceptions.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QToolButton>

namespace {

QString colourSheet(InstallerRules::Colour c)
{
    // Normal gives an empty style sheet, which clears any colour a label had before.
    switch (c) {
    case InstallerRules::Colour::Green:
        return QStringLiteral("color: #008000;");
    case InstallerRules::Colour::Red:
        return QStringLiteral("color: #c00000;");
    case InstallerRules::Colour::Normal:
        break;
    }
    return QString();
}

// Each action gets an object name and a FormTranslator tag so its caption can be translated later.
QAction *action(QMenu *menu, const char *name, int tag, const QString &caption)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    FormTranslator::setTag(a, tag);
    return a;
}

} // namespace

InstallerControls::InstallerControls(QWidget *parent)
    : QObject(parent), m_parent(parent), m_store(new InstallerStore(this))
{
    connect(m_store, &InstallerStore::progress, this, &InstallerControls::storeProgressed);
    connect(m_store, &InstallerStore::finished, this, &InstallerControls::storeDone);
    m_statusLbl1 = new QLabel(parent);
    m_statusLbl1->setObjectName(QStringLiteral("UpdateStatusLbl1"));

    m_fileRow = new QWidget(parent);
    m_statusLbl2 = new QLabel(m_fileRow);
    m_statusLbl2->setObjectName(QStringLiteral("UpdateStatusLbl2"));
    m_actBtn = new QToolButton(m_fileRow);
    m_actBtn->setObjectName(QStringLiteral("UpdActBtn"));
    m_actBtn->setText(QStringLiteral("..."));
    auto *row = new QHBoxLayout(m_fileRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2); // the button sits 2 right of the label
    row->addWidget(m_statusLbl2);
    row->addWidget(m_actBtn);
    row->addStretch(1);

    m_popup = new QMenu(parent);
    m_popup->setObjectName(QStringLiteral("UpdActPopup"));
    m_uploadAct = action(m_popup, "UploadInstallerAct", 114, QStringLiteral("Upload installer..."));
    m_pushAct = action(m_popup, "PushInstAct", 109, QStringLiteral("Release to clients"));
    m_unpushAct = action(m_popup, "UnPushAct", 96, QStringLiteral("Hold back from clients"));
    m_deleteAct = action(m_popup, "DelInstAct", 98, QStringLiteral("Delete installer"));

    m_autoInstallCheck = new QCheckBox(QStringLiteral("Auto-install clients remotely"), parent);
    m_autoInstallCheck->setObjectName(QStringLiteral("AutoInstallCheck"));
    FormTranslator::setTag(m_autoInstallCheck, 620);

    connect(m_uploadAct, &QAction::triggered, this, &InstallerControls::UploadInstallerActExecute);
    connect(m_pushAct, &QAction::triggered, this, &InstallerControls::PushInstActExecute);
    connect(m_unpushAct, &QAction::triggered, this, &InstallerControls::UnPushActExecute);
    connect(m_deleteAct, &QAction::triggered, this, &InstallerControls::DelInstActExecute);
    connect(m_autoInstallCheck, &QCheckBox::clicked, this, &InstallerControls::AutoInstallCheckClick);
    connect(m_actBtn, &QToolButton::clicked, this, &InstallerControls::openPopup);

    // Paints the default-constructed status before any database has been read.
    applyStatus();
}

InstallerControls::~InstallerControls() = default;

void InstallerControls::placeInto(QGridLayout *grid, int statusRow, int fileRow, int checkRow, int column)
{
    grid->addWidget(m_statusLbl1, statusRow, column);
    grid->addWidget(m_fileRow, fileRow, column);
    grid->addWidget(m_autoInstallCheck, checkRow, column);
}

void InstallerControls::setKnownVersions(std::function<int()> win, std::function<int()> mac)
{
    m_newAppVer = std::move(win);
    m_newAppVerMac = std::move(mac);
}

bool InstallerControls::autoInstall() const
{
    return m_autoInstallCheck->isChecked();
}

void InstallerControls::setAutoInstall(bool on)
{
    m_autoInstallCheck->setChecked(on);
}

bool InstallerControls::connected() const
{
    // False without a data module as well as when it is not connected.
    return m_dm && m_dm->IsConnected();
}

void InstallerControls::showError(const EZubDBError &e)
{
    // An installed error hook takes precedence over the built-in critical box.
    if (m_errorBox)
        m_errorBox(e);
    else
        QMessageBox::critical(m_parent, numberedText(403), e.message());
}

bool InstallerControls::runAction(const std::function<void()> &statement)
{
    // Only EZubDBError is caught and shown; any other exception passes through to the caller.
    try {
        statement();
        return true;
    } catch (const EZubDBError &e) {
        showError(e);
        return false;
    }
}

void InstallerControls::setDownloading(bool on)
{
    m_downloading = on;
    if (on)
        m_statusLbl2->setText(numberedText(103));
    else
        m_statusLbl2->clear();
    // The action button is hidden in both cases; the next applyStatus, through RefreshStatus,
    // decides whether it shows again.
    m_actBtn->setVisible(false);
}

void InstallerControls::showDownloadProgress(qint64 received, qint64 total)
{
    if (!m_downloading)
        return;
    const auto mb = [](qint64 bytes) { return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1); };
    // For example, 5 MB received of 20 MB gives "5.0 MB of 20.0 MB (25%)", with the percentage cut
    // down to a whole number. When the total is unknown (0), only the received amount is shown,
    // which also avoids dividing by zero.
    const QString amount = total > 0
        ? formatText(textOr(854, QStringLiteral("%s of %s (%s%%)")),
                     {mb(received), mb(total), QString::number(received * 100 / total)})
        : mb(received);
    m_statusLbl2->setText(numberedText(103) + u' ' + amount);
}

void InstallerControls::RefreshStatus()
{
    // Skipped while a download or a store is running, so the progress text in the labels is not
    // overwritten.
    if (m_downloading || m_store->busy())
        return;
    QList<TAnyDBData::TInstallerRow> rows;
    if (connected())
        rows = m_dm->StoredInstallers();
    // Disconnected or failing count queries give 0 outdated clients instead of an error box.
    const auto count = [this](int win, int mac, int *total) {
        if (!connected())
            return 0;
        try {
            return m_dm->CountOutdatedClients(win, mac, total);
        } catch (const EZubDBError &) {
            return 0;
        }
    };
    // Version callbacks that were never set count as version 0.
    m_status = InstallerRules::status(rows, autoInstall(), m_newAppVer ? m_newAppVer() : 0,
                                      m_newAppVerMac ? m_newAppVerMac() : 0, count);
    applyStatus();
}

void InstallerControls::applyStatus()
{
    const InstallerRules::Status &s = m_status;
    m_statusLbl2->setText(numberedText(s.fileTextId, {s.fileVersion}));
    m_statusLbl2->setStyleSheet(colourSheet(s.fileColour));
    m_pushAct->setVisible(s.showPush);
    m_unpushAct->setVisible(s.showUnpush);
    m_deleteAct->setVisible(s.showDelete);
    // Only text 107 takes arguments, the outdated count and the total; the other client texts are
    // shown as they are.
    m_statusLbl1->setText(s.clientsTextId == 107
                              ? numberedText(107, {QString::number(s.outdated), QString::number(s.total)})
                              : numberedText(s.clientsTextId));
    m_statusLbl1->setStyleSheet(colourSheet(s.clientsColour));
    // The button shows only when the file status has text.
    m_actBtn->setVisible(!m_statusLbl2->text().isEmpty());
}

void InstallerControls::openPopup()
{
    Q_EMIT popupOpened();
    // exec blocks until the menu closes, so popupOpened and popupClosed bracket the menu exactly;
    // the menu opens just below the button.
    m_popup->exec(m_actBtn->mapToGlobal(QPoint(0, m_actBtn->height())));
    Q_EMIT popupClosed();
}

void InstallerControls::UploadInstallerActExecute()
{
    if (!connected())
        return;
    const QString fileName = chooseInstallerFile();
    if (fileName.isEmpty())
        return;
    int version = 0;
    // Some installer files carry no usable version, so the user types one, which versionToInt
    // parses; cancelling that dialog ends the upload. Other files give their own version.
    if (InstallerRules::asksForVersion(fileName)) {
        QString answer;
        if (!askVersion(&answer))
            return;
        version = versionToInt(answer.trimmed());
    } else {
        version = InstallerRules::exeInstallerVersion(fileName);
    }
    RefreshStatus(); // the stored installer as it is now
    // If a download or a store is running, RefreshStatus returns early and the comparison uses the
    // previous status's Windows version.
    switch (InstallerRules::uploadVerdict(version, m_status.winVersion, m_dm->OldestClientVersion())) {
    case InstallerRules::UploadVerdict::UnknownVersion:
        showWarning(InstallerRules::UnknownVersionText);
        return;
    case InstallerRules::UploadVerdict::NotNewer:
        showWarning(InstallerRules::NotNewerText);
        return;
    case InstallerRules::UploadVerdict::Store:
        store(fileName, version);
        return;
    }
}

void InstallerControls::store(const QString &fileName, int version)
{
    StoreJob job;
    job.fileName = fileName;
    job.version = version;
    startStore(job);
}

bool InstallerControls::storeDownloadedInstaller(const QString &path, int version, const QByteArray &sha256)
{
    if (!QFile::exists(path))
        return false;
    // The file's own ProductVersion replaces the given version whenever it parses to a positive
    // number.
    const int own = versionToInt(fileVersionInfoEntry(path, VersionInfoEntry::ProductVersion));
    if (own > 0)
        version = own;
    // Without a connection the version is still announced, but nothing is stored and the file
    // stays.
    if (!connected()) {
        Q_EMIT newClientVersionKnown(version);
        RefreshStatus();
        return false;
    }
    StoreJob job;
    job.fileName = path;
    job.version = version;
    job.sha256 = sha256;
    job.downloaded = true;
    // Returns true for a queued job; storeDone starts it later.
    if (m_store->busy()) {
        m_waiting << job;
        return true;
    }
    return startStore(job);
}

bool InstallerControls::startStore(const StoreJob &job)
{
    InstallerStore::Request r;
    r.target = m_dm->ConnectionTarget();
    r.fileName = job.fileName;
    r.version = job.version;
    r.type = 0;
    // Auto-install sets mode 1, otherwise 0, the same values the push and hold-back actions use.
    r.mode = autoInstall() ? 1 : 0;
    r.sha256 = job.sha256;
    // If the store refuses to start, nothing changes and false is returned; m_job and the disabled
    // button follow only a successful start.
    if (!m_store->start(r))
        return false;
    m_job = job;
    m_actBtn->setEnabled(false);
    // The progress box: bytes and percentage, Cancel while the bytes go out.
    auto *box = new QProgressDialog(m_parent);
    box->setObjectName(QStringLiteral("InstallerStoreProgress"));
    box->setWindowTitle(numberedText(400));
    box->setLabelText(formatText(textOr(852, QStringLiteral("Storing the installer in the database: %s of %s")),
                                 {QStringLiteral("0.0 MB"), QStringLiteral("...")}));
    box->setCancelButtonText(numberedText(621));
    // A range of 0 to 1000 gives tenths of a percent; 15 MB of 60 MB shows as 250.
    box->setRange(0, 1000);
    box->setValue(0);
    // Without auto-close and auto-reset the box stays until storeDone removes it; a minimum
    // duration of 0 shows it at once.
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setMinimumDuration(0);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QProgressDialog::canceled, m_store, &InstallerStore::cancel);
    m_progress = box;
    box->open();
    return true;
}

namespace {

QString megabytesText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

void InstallerControls::storeProgressed(qint64 done, qint64 total)
{
    QProgressDialog *box = m_progress;
    // Once Cancel was pressed, progress no longer updates the box.
    if (!box || box->wasCanceled())
        return;
    box->setLabelText(formatText(textOr(852, QStringLiteral("Storing the installer in the database: %s of %s")),
                                 {megabytesText(done), megabytesText(total)}));
    box->setValue(total > 0 ? int(done * 1000 / total) : 0);
    // Every byte has gone out: what follows (the check of the stored bytes,
    // the commit) is not stopped half-way.
    if (total > 0 && done >= total)
        box->setCancelButton(nullptr);
}

void InstallerControls::storeDone(const InstallerStore::Outcome &outcome)
{
    // Hidden and let go (closing it would count as its Cancel).
    if (QProgressDialog *box = m_progress) {
        box->disconnect(m_store);
        box->hide();
        box->deleteLater();
    }
    m_actBtn->setEnabled(true);
    // Copied and cleared before reporting, because starting a waiting job below sets m_job again.
    const StoreJob job = m_job;
    m_job = StoreJob();
    // A changed download counts before a cancel or a result: the file is deleted and an error is
    // shown.
    if (job.downloaded && outcome.fileChanged) {
        // Not the bytes that were downloaded: nothing of it is taken.
        QFile::remove(job.fileName);
        showError(EZubDBError(QStringLiteral("The downloaded installer %1 was changed after the download and is not "
                                             "stored.")
                                  .arg(job.fileName),
                              TDBErrorKind::ekOther, 0));
    } else if (outcome.cancelled) {
        showWarning(853);
    } else {
        // A downloaded version is announced and recorded with SetMaxZubVer even when storing
        // failed; its file is removed only after it was stored.
        if (job.downloaded) {
            Q_EMIT newClientVersionKnown(job.version);
            if (connected())
                runAction([&] { m_dm->SetMaxZubVer(job.version); });
            if (outcome.stored)
                QFile::remove(job.fileName);
        }
        if (!outcome.stored) {
            const EZubDBError e(outcome.error, outcome.kind, outcome.code);
            Q_EMIT databaseError(outcome.error);
            showError(e);
        }
    }
    // Emitted for every outcome, including cancel and change.
    Q_EMIT storeFinished(outcome.stored);
    if (!m_waiting.isEmpty()) {
        // One waiting job is taken off the queue. If it starts, the refresh waits for that job's
        // own storeDone; if not (disconnected, file gone, start refused), the job is dropped and
        // the status refreshes.
        const StoreJob next = m_waiting.takeFirst();
        if (connected() && QFile::exists(next.fileName) && startStore(next))
            return;
    }
    RefreshStatus();
}

void InstallerControls::PushInstActExecute()
{
    if (!connected())
        return;
    // The status is refreshed even when the action failed, so the labels show what the database
    // now holds.
    runAction([&] { m_dm->SetInstallMode(1); });
    RefreshStatus();
}

void InstallerControls::UnPushActExecute()
{
    if (!connected())
        return;
    runAction([&] { m_dm->SetInstallMode(0); });
    RefreshStatus();
}

void InstallerControls::DelInstActExecute()
{
    // The confirmation is asked only when connected.
    if (!connected() || !confirmDelete())
        return;
    runAction([&] { m_dm->DeleteInstallers(); });
    RefreshStatus();
}

void InstallerControls::AutoInstallCheckClick()
{
    // Emitted before the connection check, so the choice is reported even when offline.
    Q_EMIT autoInstallChanged(autoInstall());
    if (!connected())
        return;
    runAction([&] { m_dm->SetInstallMode(autoInstall() ? 1 : 0); });
    RefreshStatus();
}

QString InstallerControls::chooseInstallerFile()
{
    // Texts 99 and 100 are the dialog's caption and file filter.
    return QFileDialog::getOpenFileName(m_parent, numberedText(99), QString(), numberedText(100));
}

bool InstallerControls::askVersion(QString *answer)
{
    bool ok = false;
    *answer = QInputDialog::getText(m_parent, numberedText(101), numberedText(102), QLineEdit::Normal, QString(), &ok);
    return ok;
}

void InstallerControls::showWarning(int textId)
{
    QMessageBox box(QMessageBox::Warning, numberedText(403), numberedText(textId), QMessageBox::Ok, m_parent);
    box.exec();
}

bool InstallerControls::confirmDelete()
{
    QMessageBox box(QMessageBox::Warning, numberedText(401), numberedText(488), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    // No is the default, so pressing Enter does not delete the installers.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

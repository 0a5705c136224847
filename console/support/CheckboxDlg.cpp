/*
 * Builds a fixed-size Yes/No dialog with a word-wrapped message and a check box, all placed by
 * hand in pixels scaled from 96 dpi. The constructor creates and tags the children, then
 * translates the form and lays it out. showEvent lays it out again so that text set after
 * construction is measured. AskWithCheckbox fills in caption and message, runs the dialog modally
 * and reports the check box inverted.
 */
#include "CheckboxDlg.h"

#include "FormTranslator.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TCheckboxDlg::TCheckboxDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCheckboxDlg"));
    MsgLbl = new QLabel(this);
    MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
    MsgLbl->setWordWrap(true);
    CheckBox = new QCheckBox(QStringLiteral("&Do not show again"), this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    // The tags let TranslateForm replace these captions; it runs after every tagged child exists.
    FormTranslator::setTag(CheckBox, 777);
    OkBtn = new QPushButton(QStringLiteral("&Yes"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    FormTranslator::setTag(OkBtn, 206);
    CancelBtn = new QPushButton(QStringLiteral("&No"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FormTranslator::setTag(CancelBtn, 207);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    TranslateForm(this);
    layoutControls();
}

int TCheckboxDlg::scaled(int v) const
{
    // A reported DPI of 0 or less falls back to 96, so scaled never returns 0 for a positive
    // input. At 144 dpi, scaled(388) = 388*144/96 = 582.
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return v * dpi / 96;
}

void TCheckboxDlg::layoutControls()
{
    const int labelWidth = scaled(388);
    const int left = scaled(12);
    MsgLbl->setFixedWidth(labelWidth);
    // The larger of the two values keeps a usable height even when heightForWidth gives -1.
    const int labelHeight = qMax(MsgLbl->heightForWidth(labelWidth), MsgLbl->sizeHint().height());
    MsgLbl->setGeometry(left, scaled(12), labelWidth, labelHeight);
    CheckBox->adjustSize();
    CheckBox->move(left, MsgLbl->geometry().bottom() + 1 + scaled(18));
    const int buttonHeight = OkBtn->sizeHint().height();
    const int clientWidth = scaled(412);
    const int clientHeight = CheckBox->geometry().bottom() + 1 + buttonHeight + scaled(12);
    // The dialog is never shorter than 116 units, even with a one-line message.
    setFixedSize(clientWidth, qMax(clientHeight, scaled(116)));
    // Buttons anchored to the bottom right.
    const int bw = qMax(OkBtn->sizeHint().width(), scaled(75));
    // Both buttons share one width, OkBtn's preferred width but at least 75 units; Cancel sits at
    // the right margin and Yes sits 6 units to its left, both 8 units above the bottom.
    CancelBtn->setGeometry(width() - left - bw, height() - scaled(8) - buttonHeight, bw, buttonHeight);
    OkBtn->setGeometry(CancelBtn->x() - scaled(6) - bw, CancelBtn->y(), bw, buttonHeight);
}

void TCheckboxDlg::showEvent(QShowEvent *e)
{
    // The message is usually set after the constructor's layout, so its wrapped height must be
    // measured again here before the window appears.
    layoutControls();
    QDialog::showEvent(e);
}

int AskWithCheckbox(QWidget *parent, const QString &caption, const QString &message, const QString &checkBoxText,
                    bool *showAgain)
{
    // Without a parent the dialog centres on the active window, if there is one.
    TCheckboxDlg dlg(parent ? parent : QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.MsgLbl->setText(message);
    // An empty text keeps the constructor's translated check box caption.
    if (!checkBoxText.isEmpty())
        dlg.CheckBox->setText(checkBoxText);
    const int result = dlg.exec();
    if (showAgain)
        *showAgain = !dlg.CheckBox->isChecked();
    return result;
}

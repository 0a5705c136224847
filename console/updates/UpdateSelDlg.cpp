/*
 * Builds the channel-selection dialog in its constructor. It tags the texts for FormTranslator,
 * lays out the logo on the left and the message, channel choice, rich text and buttons on the
 * right, then translates the form. The combo box and the single-channel label are both created,
 * and only one is shown. When the selection changes, showChannelText asks selectedChannel for the
 * channel and sets HTMLbl from channelText. All spacings and widths are 96-dpi values scaled by
 * the screen's logical dpi.
 */
#include "UpdateSelDlg.h"

#include "FormTranslator.h"
#include "TextFormat.h"
#include "VersionNumbers.h"
#include "WebPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

TUpdateSelDlg::TUpdateSelDlg(const UpdateAnswer &answer, const QList<int> &channels, int languageNumber,
                             QWidget *parent)
    : QDialog(parent), m_answer(answer), m_channels(channels), m_language(languageNumber)
{
    setObjectName(QStringLiteral("UpdateSelDlg"));
    setWindowTitle(QStringLiteral("Client update available"));
    FormTranslator::setTag(this, 625);
    // A non-positive dpi falls back to 96. At 144 dpi the text's minimum width becomes 360 * 144 /
    // 96 = 540.
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;

    LogoImg = new QLabel(this);
    LogoImg->setObjectName(QStringLiteral("LogoImg"));
    // The logo is 96 px at 96 dpi and scales the same way, for example 120 px at 120 dpi.
    LogoImg->setPixmap(logo(96 * dpi / 96));
    LogoImg->setAlignment(Qt::AlignTop);

    MsgLbl = new QLabel(QStringLiteral("A new client version is available:"), this);
    MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
    FormTranslator::setTag(MsgLbl, 626);

    SelUpdCombo = new QComboBox(this);
    SelUpdCombo->setObjectName(QStringLiteral("SelUpdCombo"));
    // Each item keeps its channel number as data, which selectedChannel reads back.
    for (int channel : m_channels)
        SelUpdCombo->addItem(entryText(channel), channel);
    SelLbl = new QLabel(this);
    SelLbl->setObjectName(QStringLiteral("SelLbl"));
    // With one channel, a plain label replaces the drop-down.
    const bool single = m_channels.size() == 1;
    SelUpdCombo->setVisible(!single);
    SelLbl->setVisible(single);
    if (single)
        SelLbl->setText(entryText(m_channels.first()));

    HTMLbl = new QLabel(this);
    HTMLbl->setObjectName(QStringLiteral("HTMLbl"));
    HTMLbl->setTextFormat(Qt::RichText);
    HTMLbl->setWordWrap(true);
    HTMLbl->setOpenExternalLinks(true);
    HTMLbl->setMinimumWidth(360 * dpi / 96);

    YesBtn = new QPushButton(QStringLiteral("&OK"), this);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    FormTranslator::setTag(YesBtn, 203);
    YesBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    FormTranslator::setTag(CancelBtn, 204);
    connect(YesBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The list (or its label) 8 below the message, the text 12 below the
    // list, both at 96 dpi and scaled.
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(MsgLbl);
    right->addSpacing(8 * dpi / 96);
    right->addWidget(SelUpdCombo);
    right->addWidget(SelLbl);
    right->addSpacing(12 * dpi / 96);
    right->addWidget(HTMLbl);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(YesBtn);
    buttons->addWidget(CancelBtn);
    right->addSpacing(12 * dpi / 96);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(LogoImg);
    layout->addLayout(right, 1);

    // Runs after every tag is set, so every tagged widget is covered.
    TranslateForm(this);
    // Connected after the combo is filled, so adding items triggers no refresh; the explicit call
    // shows the text of the first channel.
    connect(SelUpdCombo, &QComboBox::currentIndexChanged, this, [this] { showChannelText(); });
    showChannelText();
}

int TUpdateSelDlg::selectedChannel() const
{
    // An empty list gives -1, for which channelText returns an empty string and HTMLbl stays
    // blank.
    if (m_channels.isEmpty())
        return -1;
    // A single channel is read from the list, because the drop-down is hidden in that case.
    return m_channels.size() == 1 ? m_channels.first() : SelUpdCombo->currentData().toInt();
}

QString TUpdateSelDlg::entryText(int channel) const
{
    return QStringLiteral("%1 v%2").arg(textOr(UpdateAnswer::channelNameText(channel), UpdateAnswer::channelElement(channel)),
                                       intToVersionText(m_answer.clientVersion[channel]));
}

QString TUpdateSelDlg::channelText(int channel) const
{
    // Out-of-range channels give an empty text, so no per-channel array is read outside its
    // bounds.
    if (channel < 0 || channel >= UpdateAnswer::ChannelCount)
        return QString();
    const int textId = channel == UpdateAnswer::BetaChannel ? 483 : 482;
    QString pattern = textOr(textId, QStringLiteral("Version %ver of the %s channel is available.<br><a href=\"%s\">"
                                                    "What is new</a>"));
    // "%ver" is replaced first; formatText then fills the two "%s" in order with the channel name
    // and the change-log address. Every value is HTML-escaped because the label shows rich text.
    pattern.replace(QLatin1String("%ver"), intToVersionText(m_answer.clientVersion[channel]).toHtmlEscaped());
    return formatText(pattern, {textOr(UpdateAnswer::channelNameText(channel), UpdateAnswer::channelElement(channel))
                                    .toHtmlEscaped(),
                                webPageUrl(WebPage::ChangeLog, m_language).toHtmlEscaped()});
}

void TUpdateSelDlg::showChannelText()
{
    HTMLbl->setText(channelText(selectedChannel()));
}

QPixmap TUpdateSelDlg::logo(int size)
{
    // Our own mark: a rounded tile in the product's blue with a white
    // speech-bubble outline and a "W" inside.
    QPixmap pm(size, size);
    // Drawing starts on a transparent pixmap, so only the rounded tile is opaque.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The tile leaves a 4% margin on each side; every measure is a fraction of size, so any size
    // draws the same shape.
    const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, QColor(0x2F, 0x80, 0xED));
    g.setColorAt(1, QColor(0x1B, 0x4F, 0x9C));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, size * 0.18, size * 0.18);
    QPainterPath bubble;
    const QRectF body(size * 0.18, size * 0.2, size * 0.64, size * 0.46);
    bubble.addRoundedRect(body, size * 0.1, size * 0.1);
    QPolygonF tail;
    // The tail starts one pixel inside the body, so simplified() merges the two into a single
    // outline.
    tail << QPointF(size * 0.32, body.bottom() - 1) << QPointF(size * 0.28, size * 0.8)
         << QPointF(size * 0.46, body.bottom() - 1);
    bubble.addPolygon(tail);
    // The pen is never thinner than 1 px, so the outline stays visible at small sizes.
    p.setPen(QPen(Qt::white, qMax(1.0, size * 0.045)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bubble.simplified());
    QFont f = p.font();
    f.setBold(true);
    // The letter's pixel size never drops below 6.
    f.setPixelSize(qMax(6, int(size * 0.32)));
    p.setFont(f);
    p.drawText(body, Qt::AlignCenter, QStringLiteral("W"));
    return pm;
}

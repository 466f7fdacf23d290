#include "Halvana_Tessaro/Updates/TessaroUpdateAlerts.h"

#include "Platform/PanelWindow/DialogPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTextLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <algorithm>

namespace {

// Placed once its size is known, before it is mapped.
class PlacedMessageBox : public QMessageBox {
public:
    PlacedMessageBox(Icon icon, const QString& title, QWindow* owner)
        : QMessageBox(icon, title, QString()), m_owner(owner)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (QWindow* window = windowHandle())
            window->setTransientParent(m_owner);
        move(Platform::DialogPlacement::centredOrigin(m_owner, frameGeometry().size()));
    }

private:
    QPointer<QWindow> m_owner;
};

} // namespace

TessaroParagraphWrap tessaroAlertParagraphWrap()
{
    const QFont font = QApplication::font("QLabel");
    return [font](const QString& paragraph) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(alertTextWidth);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (lines.isEmpty())
            lines << QString();
        return lines;
    };
}

QString tessaroShownChangelog(const QString& changelog, const TessaroParagraphWrap& wrap)
{
    // An alert does not scroll: a long changelog would run it off the screen,
    // and one long line is as long as many short ones once it is wrapped.
    QString text = changelog;
    bool cut = false;
    if (text.size() > maxShownChangelogCharacters) {
        qsizetype keep = maxShownChangelogCharacters;
        if (text.at(keep - 1).isHighSurrogate()) // a character is never split
            --keep;
        text.truncate(keep);
        cut = true;
    }
    QString shown;
    int left = maxShownChangelogLines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (left == 0) {
            cut = true;
            break;
        }
        QStringList lines = wrap(paragraphs[i]);
        if (lines.size() > left) {
            lines = lines.mid(0, left);
            cut = true;
        }
        left -= int(lines.size());
        if (i > 0)
            shown += QLatin1Char('\n');
        for (qsizetype l = 0; l < lines.size(); ++l) {
            // The box breaks only between words: where the line ends inside
            // one, it gets the break it would not make itself.
            if (l > 0 && !lines[l - 1].isEmpty() && !lines[l - 1].back().isSpace())
                shown += QLatin1Char('\n');
            shown += lines[l];
        }
    }
    return cut ? shown + QStringLiteral("\n\u2026") : shown;
}

TessaroAlert tessaroUpdateAvailableAlert(const TessaroUpdateInfo& info, const TessaroParagraphWrap& wrap)
{
    TessaroAlert alert;
    alert.message = QStringLiteral("Halvana Tessaro Update Available");
    QString text = QStringLiteral("A new version of Halvana Tessaro is available.\n\nYour version: ") + info.currentVersion +
                   QStringLiteral("\nNew version: ") + info.latestVersion;
    if (!info.changelog.isEmpty())
        text += QStringLiteral("\n\n") + tessaroShownChangelog(info.changelog, wrap);
    if (info.downloadURL)
        text += QStringLiteral("\n\nDownload from ") + info.downloadURL->host() + QLatin1Char('.');
    else
        text += QStringLiteral("\n\nDownload link is not configured yet.");
    alert.informativeText = text;
    alert.buttons = {info.downloadURL ? QStringLiteral("Download") : QStringLiteral("OK"), QStringLiteral("Later")};
    alert.abovePanel = true;
    return alert;
}

TessaroAlert tessaroUpToDateAlert(const QString& version)
{
    return {TessaroAlert::Style::informational, QStringLiteral("You're Up To Date"),
            QStringLiteral("You're running the latest version of Halvana Tessaro.\n\nVersion: ") + version,
            {QStringLiteral("OK")}, false};
}

TessaroAlert tessaroCheckFailedAlert(const QString& message)
{
    return {TessaroAlert::Style::warning, QStringLiteral("Couldn't Check For Updates"), message, {QStringLiteral("OK")}, false};
}

void showUpdateAvailableAlert(const TessaroUpdateInfo& info, const TessaroAlertPresenter& present,
                              const std::function<void(const QUrl&)>& open, const TessaroParagraphWrap& wrap)
{
    if (present(tessaroUpdateAvailableAlert(info, wrap)) == 0 && info.downloadURL)
        open(*info.downloadURL);
}

void showUpToDateAlert(const QString& version, const TessaroAlertPresenter& present) { present(tessaroUpToDateAlert(version)); }

void showCheckFailedAlert(const QString& message, const TessaroAlertPresenter& present)
{
    present(tessaroCheckFailedAlert(message));
}

int runTessaroMessageBox(const TessaroAlert& alert) { return runTessaroMessageBoxOver(alert, nullptr); }

int runTessaroMessageBoxOver(const TessaroAlert& alert, QWindow* owner)
{
    // Texts from the network are escaped: a message box guesses rich text.
    const auto html = [](const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")); };
    PlacedMessageBox box(alert.style == TessaroAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                         alert.message, owner);
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>") + html(alert.message) + QStringLiteral("</b>"));
    // The informative label guesses its format on its own: a paragraph tag
    // makes it read the escaped text as rich, not show "&quot;" as it stands.
    if (!alert.informativeText.isEmpty()) {
        box.setInformativeText(QStringLiteral("<p>") + html(alert.informativeText) + QStringLiteral("</p>"));
        // The width the changelog's cap wrapped its lines at.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setFixedWidth(alertTextWidth);
    }
    // Floats as every window of the application does (DialogPlacement::open):
    // a window manager keeps an alert that does not under one that does.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i)
        buttons << box.addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

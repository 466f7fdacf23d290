#pragma once

#include "Halvana_Tessaro/Updates/TessaroUpdateManager.h"

#include <QStringList>

#include <functional>

class QWindow;

// One application-modal alert: what it says and its buttons, first the default.
struct TessaroAlert {
    enum class Style { informational, warning };
    Style style = Style::informational;
    QString message;
    QString informativeText;
    QStringList buttons;
    bool abovePanel = false; // stands above the notch panel
    bool operator==(const TessaroAlert&) const = default;
};

// Runs an alert and gives the index of the chosen button (-1: closed otherwise).
using TessaroAlertPresenter = std::function<int(const TessaroAlert&)>;

// The lines one paragraph (no line feed in it) takes when the alert draws
// it, each with the text it holds; joined they give the paragraph back.
using TessaroParagraphWrap = std::function<QStringList(const QString& paragraph)>;
// The width the alert gives its informative text, in pixels.
inline constexpr int alertTextWidth = 420;
// The application's label font wrapped at alertTextWidth, at a word's end
// where one fits and anywhere in a word wider than the line (needs a QGuiApplication).
TessaroParagraphWrap tessaroAlertParagraphWrap();

// The alert texts of the update check.
// The changelog as the alert shows it: as much of its start as takes 20
// drawn lines and 2000 characters at most, an ellipsis on a line of its own
// for the rest. A word wider than the alert is broken where the alert's line
// ends (the box itself would cut it off).
inline constexpr int maxShownChangelogLines = 20;
inline constexpr int maxShownChangelogCharacters = 2000;
QString tessaroShownChangelog(const QString& changelog, const TessaroParagraphWrap& wrap);
TessaroAlert tessaroUpdateAvailableAlert(const TessaroUpdateInfo& info, const TessaroParagraphWrap& wrap);
TessaroAlert tessaroUpToDateAlert(const QString& version);
TessaroAlert tessaroCheckFailedAlert(const QString& message);

void showUpdateAvailableAlert(const TessaroUpdateInfo& info, const TessaroAlertPresenter& present,
                              const std::function<void(const QUrl&)>& open, const TessaroParagraphWrap& wrap);
void showUpToDateAlert(const QString& version, const TessaroAlertPresenter& present);
void showCheckFailedAlert(const QString& message, const TessaroAlertPresenter& present);

// The presenter of the running application: a plain-text message box in
// front of `owner` (transient for it, centred on it), or centred on the
// screen without one.
int runTessaroMessageBoxOver(const TessaroAlert& alert, QWindow* owner);
// The same without an owner (the start-up's check).
int runTessaroMessageBox(const TessaroAlert& alert);

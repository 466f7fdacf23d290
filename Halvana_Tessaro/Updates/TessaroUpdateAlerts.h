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

// The alert texts of the update check.
// The changelog as the alert shows it: its first lines, an ellipsis for the rest.
inline constexpr int maxShownChangelogLines = 20;
QString tessaroShownChangelog(const QString& changelog);
TessaroAlert tessaroUpdateAvailableAlert(const TessaroUpdateInfo& info);
TessaroAlert tessaroUpToDateAlert(const QString& version);
TessaroAlert tessaroCheckFailedAlert(const QString& message);

void showUpdateAvailableAlert(const TessaroUpdateInfo& info, const TessaroAlertPresenter& present,
                              const std::function<void(const QUrl&)>& open);
void showUpToDateAlert(const QString& version, const TessaroAlertPresenter& present);
void showCheckFailedAlert(const QString& message, const TessaroAlertPresenter& present);

// The presenter of the running application: a plain-text message box in
// front of `owner` (transient for it, centred on it), or centred on the
// screen without one.
int runTessaroMessageBoxOver(const TessaroAlert& alert, QWindow* owner);
// The same without an owner (the start-up's check).
int runTessaroMessageBox(const TessaroAlert& alert);

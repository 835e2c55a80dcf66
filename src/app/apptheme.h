#pragma once
// The colour theme the user chose: its two cases, their stored raw values and the conversions.
// Plain value; any thread.

#include <optional>

#include <QMetaType>
#include <QString>
#include <QStringView>

namespace Quorrel {

enum class AppTheme { Coral, Obsidian };

// Every case, in its order.
inline constexpr AppTheme allAppThemes[] = { AppTheme::Coral, AppTheme::Obsidian };

// "coral" or "obsidian": what is stored under "qrl.theme".
QString appThemeRawValue(AppTheme theme);
// Exactly "coral" or "obsidian" (case-sensitive); none for any other text.
std::optional<AppTheme> appThemeFromRawValue(QStringView rawValue);

// A theme hashes as its raw value.
size_t qHash(AppTheme theme, size_t seed = 0);

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::AppTheme)

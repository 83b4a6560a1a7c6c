#pragma once
// Fonts and colours of rendered markdown by named role: fonts scale with the application font, colours come
// from the application palette, so a theme or font change restyles every new rendering.

#include <QColor>
#include <QFont>

namespace MarkdownStyle {

enum class FontRole {
    // The chat renderer.
    chatBody,
    chatHeading1,
    chatHeading2,
    chatHeading3,
    chatHeading4, // levels 4 to 6
    chatCode,
    chatTable,
    chatBullet,
    // The block views.
    blockBody,
    blockHeading1,
    blockHeading2,
    blockHeading3,
    blockHeading4, // levels 4 to 6
    blockCode,
    blockTable,
    blockInlineCode,
};

enum class ColorRole { label, secondaryLabel, tertiaryLabel, link, accent };

QFont font(FontRole role);
// A monospaced font at `pointSize`, preferring a face whose Hangul is exactly two columns wide.
QFont monospace(qreal pointSize);
QColor color(ColorRole role);
// The role's colour with its opacity replaced by `opacity`.
QColor color(ColorRole role, qreal opacity);

} // namespace MarkdownStyle

/*
 * Turns symbol names into glyphs of an icon font and draws them as text. codepoint() searches a
 * constant table sorted by name, glyph() makes a string of the result, and draw() sets that string
 * in the font from font(), sized to the box. The font file is registered on the first call of
 * font(), and the family name is kept from then on. An unknown name gives an empty string, so
 * draw() paints nothing for it and reports no error.
 */
#include "ui/symbols.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <array>

namespace quillon {
namespace {

// The name is a view of a string literal, which lives as long as the program, so names() can hand
// these views out without copying the text.
struct Entry {
    std::string_view name;
    char32_t codepoint; // Material Icons ligature name in the comment
};

// Keep the entries sorted by name as text, not by number: "battery.100percent.bolt" comes before
// "battery.25percent" because '1' sorts before '2', and "mic" comes before "mic.fill" because a
// prefix sorts first. Different names may share a code point, as "party.popper" and
// "party.popper.fill" do. A name should appear only once: the check below lets a duplicate
// through, and the search would find just the first of the two.
constexpr std::array kTable {
    Entry { "arrow.clockwise", 0xe5d5 },                       // refresh
    Entry { "arrow.down", 0xe5db },                            // arrow_downward
    Entry { "arrow.left", 0xe5c4 },                            // arrow_back
    Entry { "arrow.right", 0xe5c8 },                           // arrow_forward
    Entry { "arrow.up", 0xe5d8 },                              // arrow_upward
    Entry { "backward.fill", 0xe020 },                         // fast_rewind
    Entry { "battery.100percent.bolt", 0xe1a3 },               // battery_charging_full
    Entry { "battery.25percent", 0xebe0 },                     // battery_2_bar
    Entry { "battery.50percent", 0xebdd },                     // battery_3_bar
    Entry { "battery.75percent", 0xebd4 },                     // battery_5_bar
    Entry { "building.columns", 0xe84f },                      // account_balance
    Entry { "checkmark.circle", 0xe92d },                      // check_circle_outline
    Entry { "checkmark.circle.fill", 0xe86c },                 // check_circle
    Entry { "dot.radiowaves.left.and.right", 0xe1e2 },         // wifi_tethering
    Entry { "ellipsis.circle", 0xef64 },                       // pending
    Entry { "envelope.fill", 0xe0be },                         // email
    Entry { "exclamationmark.circle.fill", 0xe000 },           // error
    Entry { "exclamationmark.shield.fill", 0xf014 },           // gpp_maybe
    Entry { "folder", 0xe2c7 },                                // folder
    Entry { "forward.fill", 0xe01f },                          // fast_forward
    Entry { "gearshape.fill", 0xe8b8 },                        // settings
    Entry { "hand.raised.fill", 0xe925 },                      // pan_tool
    Entry { "hare", 0xe799 },                                  // cruelty_free
    Entry { "heart.fill", 0xe87d },                            // favorite
    Entry { "hifispeaker.fill", 0xe32d },                      // speaker
    Entry { "info.circle.fill", 0xe88e },                      // info
    Entry { "iphone", 0xe325 },                                // phone_iphone
    Entry { "iphone.and.arrow.forward", 0xe0e7 },              // mobile_screen_share
    Entry { "iphone.gen3", 0xe325 },                           // phone_iphone
    Entry { "iphone.gen3.radiowaves.left.and.right", 0xe0dd }, // phonelink_ring
    Entry { "keyboard.fill", 0xe312 },                         // keyboard
    Entry { "laptopcomputer", 0xe31e },                        // laptop
    Entry { "laptopcomputer.and.arrow.down", 0xeb71 },         // install_desktop
    Entry { "laptopcomputer.and.iphone", 0xe1b1 },             // devices
    Entry { "lock.shield.fill", 0xe32a },                      // security
    Entry { "macwindow", 0xe069 },                             // web_asset
    Entry { "magnifyingglass", 0xe8b6 },                       // search
    Entry { "megaphone.fill", 0xef49 },                        // campaign
    Entry { "mic", 0xe02a },                                   // mic_none
    Entry { "mic.fill", 0xe029 },                              // mic
    Entry { "music.note", 0xe405 },                            // music_note
    Entry { "music.note.list", 0xe03d },                       // queue_music
    Entry { "nosign", 0xe14b },                                // block
    Entry { "party.popper", 0xea65 },                          // celebration
    Entry { "party.popper.fill", 0xea65 },                     // celebration
    Entry { "pause.circle.fill", 0xe035 },                     // pause_circle_filled
    Entry { "person.3.fill", 0xf233 },                         // groups
    Entry { "person.badge.shield.checkmark.fill", 0xef3d },    // admin_panel_settings
    Entry { "person.wave.2", 0xe91f },                         // record_voice_over
    Entry { "phone", 0xe0cd },                                 // phone
    Entry { "play.circle.fill", 0xe038 },                      // play_circle_filled
    Entry { "play.fill", 0xe037 },                             // play_arrow
    Entry { "plus.circle.fill", 0xe147 },                      // add_circle
    Entry { "qrcode.viewfinder", 0xf206 },                     // qr_code_scanner
    Entry { "record.circle", 0xe837 },                         // radio_button_checked
    Entry { "record.circle.fill", 0xe061 },                    // fiber_manual_record
    Entry { "rectangle.on.rectangle", 0xe3e0 },                // filter_none
    Entry { "speaker.fill", 0xe04e },                          // volume_mute
    Entry { "speaker.minus.fill", 0xe04d },                    // volume_down
    Entry { "speaker.plus.fill", 0xe050 },                     // volume_up
    Entry { "speaker.slash.circle.fill", 0xe644 },             // do_not_disturb_on
    Entry { "speaker.slash.fill", 0xe04f },                    // volume_off
    Entry { "speaker.wave.2.fill", 0xe050 },                   // volume_up
    Entry { "speaker.wave.3.fill", 0xe050 },                   // volume_up
    Entry { "square.and.arrow.up", 0xe6b8 },                   // ios_share
    Entry { "square.split.bottomrightquarter", 0xe8f1 },       // view_quilt
    Entry { "stop.circle.fill", 0xef71 },                      // stop_circle
    Entry { "stop.fill", 0xe047 },                             // stop
    Entry { "tortoise", 0xe068 },                              // slow_motion_video
    Entry { "trash", 0xe872 },                                 // delete
    Entry { "tv", 0xe333 },                                    // tv
    Entry { "wand.and.stars", 0xe663 },                        // auto_fix_high
    Entry { "waveform", 0xe1b8 },                              // graphic_eq
    Entry { "waveform.badge.mic", 0xe8c8 },                    // settings_voice
    Entry { "waveform.circle", 0xe1b8 },                       // graphic_eq
    Entry { "waveform.circle.fill", 0xf048 },                  // podcasts
    Entry { "xmark", 0xe5cd },                                 // close
    Entry { "xmark.circle.fill", 0xe5c9 },                     // cancel
};

// A glyph fills about five sixths of its box; a box this much larger than the text's size makes
// the symbol about as tall as the text it stands beside.
constexpr qreal kBoxPerFontSize = 1.2;

// Stops the build when an entry is out of order; the search in codepoint() could otherwise miss
// names that are in the table.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const Entry& a, const Entry& b) { return a.name < b.name; }),
              "the table is searched by halves");

// Registers the font file and returns the family name to ask for. When the file cannot be loaded,
// addApplicationFont() returns -1, the family list for that id is empty, and the fallback name is
// used.
QString loadedFamily()
{
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(QUILLON_SYMBOL_FONT));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // Installed fonts are found by family even when the file moved.
    return families.isEmpty() ? QStringLiteral("Material Icons") : families.front();
}

} // namespace

std::optional<char32_t> Symbols::codepoint(std::string_view name)
{
    const auto found = std::lower_bound(kTable.begin(), kTable.end(), name,
                                        [](const Entry& entry, std::string_view key) { return entry.name < key; });
    // lower_bound() gives the first entry not less than the name, which need not be a match:
    // "mica" lands on "music.note" and is refused by the comparison. A name past the last entry
    // gives end(), which must be tested first because it cannot be dereferenced.
    if (found == kTable.end() || found->name != name)
        return std::nullopt;
    return found->codepoint;
}

QString Symbols::glyph(std::string_view name)
{
    const auto point = codepoint(name);
    if (!point)
        return {};
    // The array has no terminating zero, so its length is passed along. The table's code points
    // all lie below 0x10000, so each becomes a single UTF-16 unit.
    const char32_t text[] = { *point };
    return QString::fromUcs4(text, 1);
}

QFont Symbols::font(qreal pixelSize)
{
    // Set on the first call only. Qt's font database needs the application object, so no font may
    // be asked for before that exists.
    static const QString family = loadedFamily();
    QFont font(family);
    // Qt refuses a pixel size of zero or less, so a tiny or empty box still gets 1: 16.4 becomes
    // 16, and 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    // Hinting would pull the outlines to whole pixels and distort small symbols.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Font and pen are restored at the end, while opacity, clip and render hints are taken as the
// caller set them. SymbolDisc relies on this when it draws the same symbol twice, first dim and
// then clipped at full opacity.
void Symbols::draw(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color)
{
    painter.save();
    // The smaller side sets the size: a box of 20 by 16 gets a 16-pixel font, and the glyph is
    // centred across the spare width.
    painter.setFont(font(std::min(box.width(), box.height())));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, glyph(name));
    painter.restore();
}

int Symbols::box(qreal fontPixelSize)
{
    // Text of 12 pixels gives 14.4, so a box of 14; text of 10 pixels gives a box of 12.
    return qRound(fontPixelSize * kBoxPerFontSize);
}

// Builds a new list at each call, in the table's order and so sorted by name.
std::vector<std::string_view> Symbols::names()
{
    std::vector<std::string_view> names;
    for (const Entry& entry : kTable)
        names.push_back(entry.name);
    return names;
}

} // namespace quillon

// Score sheets: the score and moment cards in their three formats, and the overlay theme
// pages as a browser source shows them, captured through our WebKit helper from an
// overlay server that the gallery starts on 127.0.0.1. Each on a light and a dark backdrop.
#include "SheetKit.h"
#include "karaoke/ScoreCard.h"
#include "karaoke/ScoreOverlayServer.h"
#include "karaoke/linux/WebViewRunner.h"
#include <iostream>

namespace
{
using gallery::utf8;

// Ties the colours of a drawn sheet to the background option of the captured pages, so a card
// sheet and a theme sheet with the same key stand on the same kind of backdrop. The key also goes
// into the output file names, so it must stay unique.
struct Backdrop
{
    const char* key;
    juce::Colour paper, ink, muted;
    const char* pageBg; // the page option that puts the transparent overlay on this backdrop
};

// pageBg is written without a leading "#", because it goes straight into a query string, where "#"
// would start the fragment and cut the option off.
const Backdrop backdrops[] = {
    { "light", juce::Colour (0xfff1f5f9), juce::Colour (0xff0f172a), juce::Colour (0xff64748b), "e2e8f0" },
    { "dark", juce::Colour (0xff0b1020), juce::Colour (0xffe2e8f0), juce::Colour (0xff94a3b8), "1e293b" },
};

juce::Font sheetFont (float height, bool bold)
{
    return karaoke::cardtext::font (height, bold);
}

void save (const juce::Image& image, const juce::File& file)
{
    if (gallery::writePng (image, file))
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    else
        std::cerr << "zorva_gallery: cannot write " << file.getFullPathName() << "\n";
}

// Builds 140 points as four phrases of 35. The sines run on i rather than on the place in the
// phrase, so the four phrases differ in shape, and with no random part every run draws the same
// curve.
std::vector<float> sampleTrail()
{
    std::vector<float> trail;
    for (int i = 0; i < 140; ++i)
    {
        // phrase runs from 0 to 34. Values 0 to 30 give 31 sung points within 60 ± 4.3, and 31 to
        // 34 give four zeros as the gap: i = 31..34 is silent and i = 35 starts the next phrase.
        const float phrase = (float) (i % 35);
        trail.push_back (phrase > 30 ? 0.0f : 60.0f + 4.0f * std::sin ((float) i * 0.18f) + 0.3f * std::sin ((float) i * 1.3f));
    }
    return trail;
}

// Sample data for one card. The kind decides which fields are filled: a result has a total and a
// grade but no time, a moment has a time but zero for both, and just the high-note moment has a
// note. longTexts switches the song title, the remark and the stability value.
karaoke::ScoreCardData card (karaoke::ScoreCardData::Kind kind, bool longTexts)
{
    karaoke::ScoreCardData c;
    c.kind = kind;
    c.total = kind == karaoke::ScoreCardData::result ? 91.4f : 0.0f;
    c.grade = kind == karaoke::ScoreCardData::result ? 3 : 0;
    c.combo = kind == karaoke::ScoreCardData::comboMoment ? 15 : 12;
    c.note = kind == karaoke::ScoreCardData::highNoteMoment ? "F#5" : "";
    c.time = kind == karaoke::ScoreCardData::result ? "" : "2:47";
    c.song = longTexts ? utf8 ("Chiều Mưa Trên Phố Cũ Nghe Tiếng Đàn Xưa Vọng Về Trong Đêm Trăng Sáng")
                       : utf8 ("Mưa Chiều Phố Cũ");
    c.singer = utf8 ("Lan Anh");
    c.date = "16/12/2026";
    c.remark = longTexts ? utf8 ("Hạng S, 91 điểm. Hát như đạp xe: vững, thỉnh thoảng lạng lách. Ngân 5.2 giây liền, "
                                 "phổi này chắc là phổi thép. Khán giả nín thở theo luôn, máy chấm cũng phải gật gù.")
                         : juce::String();
    c.trail = sampleTrail();
    c.pitch = 88.0f;
    // The short variant passes a negative value here, so the two rows of one kind differ in this
    // field as well as in the length of their texts.
    c.stability = longTexts ? 76.0f : -1.0f;
    c.gain = 3;
    return c;
}

// Draws six rows of card data by three formats. Each row builds its data once and renders it in
// each format, so differences along a row come from the layout alone.
juce::Image cardSheet (const Backdrop& b)
{
    constexpr float scale = 0.25f;
    // A column is a 270 px card plus a 24 px gap, 294 in all, which makes the sheet 48 + 3 * 294 =
    // 930 px wide. If scale changes, the 270 here and the 480 in rowH must change with it.
    constexpr int margin = 24, header = 56, labelH = 26, colW = 270 + 24;
    const karaoke::CardFormat formats[] = { karaoke::CardFormat::Portrait, karaoke::CardFormat::Square, karaoke::CardFormat::Story };
    const char* formatNames[] = { "Portrait 4:5", "Square 1:1", "Story 9:16" };
    struct Row { karaoke::ScoreCardData::Kind kind; bool longTexts; const char* name; };
    const Row rows[] = {
        { karaoke::ScoreCardData::result, true, "Result card, long title and remark" },
        { karaoke::ScoreCardData::result, false, "Result card, no remark" },
        { karaoke::ScoreCardData::comboMoment, true, "Combo moment, long title and remark" },
        { karaoke::ScoreCardData::comboMoment, false, "Combo moment, no remark" },
        { karaoke::ScoreCardData::highNoteMoment, true, "High-note moment, long title and remark" },
        { karaoke::ScoreCardData::highNoteMoment, false, "High-note moment, no remark" },
    };
    // 480 is the height of the tallest format: 270 px wide at 9:16. With the label above and the
    // gap below a row takes 26 + 480 + 24 = 530 px, and the six rows with the header make 3236 px.
    const int rowH = labelH + 480 + 24;
    juce::Image sheet (juce::Image::ARGB, margin * 2 + 3 * colW, header + (int) std::size (rows) * rowH, true);
    juce::Graphics g (sheet);
    g.fillAll (b.paper);
    g.setColour (b.ink);
    g.setFont (sheetFont (20, true));
    g.drawText ("Score and moment cards", margin, 14, 600, 26, juce::Justification::centredLeft);

    int y = header;
    for (const auto& row : rows)
    {
        g.setColour (b.muted);
        g.setFont (sheetFont (13, false));
        g.drawText (row.name, margin, y, 600, 20, juce::Justification::centredLeft);
        const auto data = card (row.kind, row.longTexts);
        for (int f = 0; f < 3; ++f)
        {
            const auto image = karaoke::renderScoreCard (data, formats[f], scale);
            const int x = margin + f * colW;
            g.drawImageAt (image, x, y + labelH);
            g.setColour (b.muted);
            // The caption hangs from the real height of the image, so it stays close under the
            // shorter formats. It ends 20 px below the card and so fits the 24 px gap of the
            // tallest one. It also shows the file name that cardFileName makes from the same data.
            g.drawText (juce::String (formatNames[f]) + "  " + karaoke::cardFileName (data), x, y + labelH + image.getHeight() + 2, colW - 8, 18,
                        juce::Justification::centredLeft, true);
        }
        y += rowH;
    }
    return sheet;
}

// Shots of one theme page, composed two by two at half size.
juce::Image pageSheet (const Backdrop& b, const juce::String& title, const std::vector<std::pair<juce::String, juce::Image>>& shots)
{
    constexpr int margin = 24, header = 56, shotW = 640, shotH = 360, labelH = 22;
    // Rounds up, so an odd last shot still gets a row: 3 shots give 2 rows, and 4 shots give 2 as
    // well.
    const int rows = ((int) shots.size() + 1) / 2;
    juce::Image sheet (juce::Image::ARGB, margin * 3 + shotW * 2, header + rows * (labelH + shotH + margin), true);
    juce::Graphics g (sheet);
    g.fillAll (b.paper);
    g.setColour (b.ink);
    g.setFont (sheetFont (20, true));
    g.drawText (title, margin, 14, 900, 26, juce::Justification::centredLeft);
    for (size_t i = 0; i < shots.size(); ++i)
    {
        // The shots fill the sheet left to right, then down. Shot 2 lands at x = 24, y = 56 + 406
        // = 462, and shot 3 beside it at x = 688.
        const int x = margin + (int) (i % 2) * (shotW + margin), y = header + (int) (i / 2) * (labelH + shotH + margin);
        g.setColour (b.muted);
        g.setFont (sheetFont (13, false));
        g.drawText (shots[i].first, x, y, shotW, labelH, juce::Justification::centredLeft);
        // A failed capture comes here as an invalid image. Its title and frame are still drawn, so
        // the gap shows on the sheet and the other shots keep their places.
        if (shots[i].second.isValid())
            g.drawImage (shots[i].second, juce::Rectangle<float> ((float) x, (float) (y + labelH), (float) shotW, (float) shotH));
        g.setColour (b.muted.withAlpha (0.5f));
        g.drawRect (x, y + labelH, shotW, shotH);
    }
    return sheet;
}

// The literals hold Vietnamese letters, so they must be read as UTF-8; juce::String's plain char
// constructor is meant for ASCII. Text that does not parse gives a void var, not an error.
juce::var json (const char* text) { return juce::JSON::parse (juce::String::fromUTF8 (text)); }

juce::var liveState()
{
    return json (R"({"active":true,"song":"Mưa Chiều Phố Cũ","singer":"Lan Anh","score":87,"grade":"S","gradeIndex":3,"combo":6,"phrases":9,
                    "key":"La thứ","trail":[57,57.1,57.2,57.1,0,0,60,60.2,60.1,60,62,62.1,62.6,62.4,0,64,64.1,64,63.9,64,65,65.1,64.9,0,0,
                    64,64.1,62,62.1,62.2,60,60.1,59.9,0,57,57.2,57.1,57,57.1,57],"lanes":[57,59,60,62,64,65,67,69],
                    "last":{"kind":"good","label":"TỐT","text":"Ngon lành!"},"record":{"best":94,"holder":"Minh Anh"},"t":83.5,"dur":214})");
}

// Runs the overlay server and the browser helper for as long as the object lives. The constructor
// leaves view null when a step fails, and shot() uses view without a check, so a caller must ask
// ready() first.
class PageCapture
{
public:
    explicit PageCapture (const juce::File& scratchFolder) : scratch (scratchFolder)
    {
        server.listener = std::make_unique<karaoke::ScoreOverlayServer::Listener> (server.shared, server);
        // With no listener there is nothing to load, so view stays null and the caller reports the
        // skip.
        if (! server.listener->listen (17890))
            return;
        // The address takes the port from the server's shared state, so it does not repeat the
        // number passed to listen().
        base = "http://127.0.0.1:" + juce::String (server.shared->port.load());
        // The helper is built beside the program (build/Source), not beside the gallery.
        auto helper = karaoke::WebViewRunner::defaultHelper();
        // Three steps up from the executable: for a gallery in build/tools/gallery they lead to
        // build, and from there to Source/zorva-webview. Moving the gallery to another depth
        // breaks this fallback.
        if (! helper.existsAsFile())
            helper = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                         .getParentDirectory().getParentDirectory().getParentDirectory().getChildFile ("Source/zorva-webview");
        view = std::make_unique<karaoke::WebViewRunner> (helper, 1280, 720);
        if (! view->start())
        {
            std::cerr << "zorva_gallery: " << view->lastError() << "\n";
            view.reset();
        }
    }

    bool ready() const { return view != nullptr; }

    // Loads a page, lets it settle for 400 ms, runs drive, waits settleMs and takes the picture.
    // drive comes after the load so that what it publishes reaches a page that is already open; it
    // may be null for a page that needs no events. A failed load or snapshot gives an invalid
    // image.
    juce::Image shot (const juce::String& path, std::function<void()> drive, int settleMs)
    {
        if (! view->load (base + path))
            return {};
        juce::Thread::sleep (400);
        if (drive)
            drive();
        juce::Thread::sleep (settleMs);
        // Each shot overwrites the same file, which works because the picture is read into memory
        // before the next call.
        const auto file = scratch.getChildFile ("shot.png");
        if (! view->snapshot (file))
            return {};
        return juce::ImageFileFormat::loadFrom (file);
    }

    // Declared before view and so destroyed after it: the browser goes away while the server it
    // talks to still exists. It is public because the caller publishes the states and events.
    karaoke::ScoreOverlayServer server;

private:
    juce::File scratch;
    juce::String base;
    std::unique_ptr<karaoke::WebViewRunner> view;
};
} // namespace

namespace gallery
{
void renderScoreSheets (const juce::File& outputFolder)
{
    // The cards are drawn in this process and come first, so they are written even when the page
    // captures are skipped.
    for (const auto& b : backdrops)
        save (cardSheet (b), outputFolder.getChildFile ("score_cards_" + juce::String (b.key) + ".png"));

    const auto scratch = outputFolder.getChildFile (".score-shots");
    scratch.createDirectory();
    {
        // The inner block ends the capture, and with it the browser and the server, before the
        // scratch folder is deleted at the end.
        PageCapture capture (scratch);
        if (! capture.ready())
        {
            std::cerr << "zorva_gallery: the score pages need a display and the zorva-webview helper; skipped\n";
            scratch.deleteRecursively();
            return;
        }
        auto& server = capture.server;

        save (capture.shot ("/", nullptr, 300), outputFolder.getChildFile ("score_index.png"));

        const std::pair<const char*, const char*> themes[] = {
            { "neon-arcade", "Neon Arcade" }, { "zorva", "Zorva Studio" }, { "kawaii", "Kawaii Pastel" }, { "toi-gian", "Tối giản" } };
        for (const auto& b : backdrops)
            for (const auto& [id, name] : themes)
            {
                const auto path = "/score/" + juce::String (id) + "/?bg=" + b.pageBg;
                std::vector<std::pair<juce::String, juce::Image>> shots;
                // One server serves all eight rounds, so the live state left by the round before
                // must be replaced before the idle page is loaded.
                server.publishState (json (R"({"active":false})"));
                shots.push_back ({ "Idle", capture.shot (path, nullptr, 500) });
                // The second shout goes out 700 ms after the first, and the picture is taken 900
                // ms later. That is about 1.6 s after the first shout, well inside the 4000 given
                // as ms for both.
                shots.push_back ({ "Live, with a shout and a challenge", capture.shot (path, [&] {
                    server.publishState (liveState());
                    server.publishEvent ("challenge", json (R"({"label":"THÁCH ĐẤU","text":"Minh Anh đang giữ 94 điểm. Dám thử không?","best":94,"holder":"Minh Anh"})"));
                    server.publishEvent ("shout", json (R"({"kind":"perfect","label":"HOÀN HẢO","text":"Chuẩn không cần chỉnh!","ms":4000})"));
                    juce::Thread::sleep (700);
                    server.publishEvent ("shout", json (R"({"kind":"combo","label":"COMBO","text":"5 câu liền, ai cản nổi?","ms":4000})"));
                }, 900) });
                shots.push_back ({ "Result", capture.shot (path, [&] {
                    server.publishState (liveState());
                    server.publishEvent ("result", json (R"({"total":91,"grade":"S","gradeIndex":3,"remark":"Hạng S, 91 điểm. Hát như đạp xe: vững, thỉnh thoảng lạng lách.",
                        "combo":12,"autotune":3,"newBest":true,"song":"Mưa Chiều Phố Cũ","singer":"Lan Anh",
                        "metrics":{"pitch":88,"stability":76,"expression":70,"coverage":94,"timing":81,"melody":79}})"));
                }, 1700) });
                // path already holds "?bg=", so the demo option is added with "&". Nothing is
                // published for this shot; it gets the longest wait instead.
                shots.push_back ({ "Demo mode (demo=1)", capture.shot (path + "&demo=1", nullptr, 3600) });
                // Closes the result published above, since the next theme starts with its idle
                // shot on the same server.
                server.publishEvent ("resultClosed", json ("{}"));
                save (pageSheet (b, utf8 (name) + utf8 (" (") + id + ")", shots),
                      outputFolder.getChildFile ("score_theme_" + juce::String (id) + "_" + b.key + ".png"));
            }
    }
    scratch.deleteRecursively();
}
}

/*
 * Turns the song library into a JSON document and back, and works on the songs held in memory.
 * Reading runs from load through fromVar and songFrom, which pass values through the loose
 * conversions and clamp many of them, so a damaged field falls back to a default instead of
 * failing the whole file. Writing runs from save through toVar and songTo, which leave out songs
 * without kept data and optional fields that are empty. Songs are looked up by video id or by the
 * name of a recorded take. Changes made in memory reach the disk only when save is called.
 */
#include "karaoke/KaraokeLibrary.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "presets/StoreFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace karaoke
{
bool isValidVideoId (const juce::String& id)
{
    // The lower bound matters because containsOnly is true for empty text, so the character test
    // alone would accept an empty id.
    const int length = id.length();
    return length >= 1 && length <= 32
        && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_");
}

void insertMarker (std::vector<Marker>& markers, const Marker& marker)
{
    // The binary search relies on the list already being sorted by t. With times 1, 2, 2, 3 a new
    // marker at 2 lands before the 3, after both equal ones, so equal times keep their order of
    // insertion.
    const auto at = std::upper_bound (markers.begin(), markers.end(), marker,
                                      [] (const Marker& a, const Marker& b) { return a.t < b.t; });
    markers.insert (at, marker);
}

namespace loose
{
namespace
{
// Shared first step of the numeric conversions. The result says whether out may be used: a
// non-finite double is stored in out but reported as false, so callers must test the result first.
bool numberOf (const juce::var& v, double& out)
{
    if (v.isBool())
    {
        out = (bool) v ? 1.0 : 0.0;
        return true;
    }
    if (v.isInt() || v.isInt64() || v.isDouble())
    {
        out = (double) v;
        return std::isfinite (out);
    }
    if (v.isString())
    {
        const auto text = v.toString().trim();
        // Empty or blank text counts as no number, so the caller's fallback applies rather than 0.
        if (text.isEmpty())
            return false;
        const std::string s (text.toRawUTF8());
        char* end = nullptr;
        const double d = std::strtod (s.c_str(), &end);
        // The whole text must be one finite number: "12" passes, "12abc" stops before the end,
        // "abc" converts nothing and "1e999" becomes infinity, so the last three are refused.
        // Trailing blanks would also stop the parse, which is why the text was trimmed.
        if (end == s.c_str() || *end != '\0' || ! std::isfinite (d))
            return false;
        out = d;
        return true;
    }
    return false;
}
}

double toDouble (const juce::var& v, double fallback)
{
    double d = 0.0;
    return numberOf (v, d) ? d : fallback;
}

int toInt (const juce::var& v, int fallback)
{
    if (v.isInt())
        return (int) v;
    double d = 0.0;
    if (! numberOf (v, d))
        return fallback;
    // Fractions are cut towards zero, so "3.9" gives 3 and "-3.9" gives -3. The clamp has to come
    // before the cast, because casting a double outside the int range is undefined.
    return (int) std::clamp (std::trunc (d), (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}

juce::int64 toInt64 (const juce::var& v, juce::int64 fallback)
{
    // Whole numbers skip the detour through double, which would lose low digits above 2^53.
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;
    double d = 0.0;
    if (! numberOf (v, d))
        return fallback;
    // 2^63 is the first double above the range; stay strictly below it.
    constexpr double limit = 9223372036854774784.0;
    // The largest int64 itself would round up to 2^63 as a double and overflow in the cast, so the
    // limit is the next double below, 2^63 - 1024.
    return (juce::int64) std::clamp (std::trunc (d), -limit, limit);
}

// The words true and false are recognised in any letter case. Other text must be numeric: "0"
// gives false, "2" gives true and "yes" gives the fallback.
bool toBool (const juce::var& v, bool fallback)
{
    if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.equalsIgnoreCase ("true"))
            return true;
        if (text.equalsIgnoreCase ("false"))
            return false;
    }
    double d = 0.0;
    return numberOf (v, d) ? d != 0.0 : fallback;
}

// Text and plain scalars are converted; null, arrays and objects give empty text, so a nested
// value cannot end up as a title or an id.
juce::String toText (const juce::var& v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
        return v.toString();
    return {};
}
}

juce::String takeNameOf (const juce::String& title)
{
    // The last trim is needed because the cut at 80 characters can fall right after a word and
    // leave a blank at the end.
    return juce::File::createLegalFileName (title.trim()).substring (0, 80).trim();
}

//==============================================================================
namespace
{
// The range a marker's value is clamped to, and the value used when the file has none or an
// unreadable one.
struct MarkerLimits
{
    float low, high, missing;
};

// Key changes are limited in semitones, the other types in seconds. A Lofi marker without a value
// gets 40, and one with 1000 is cut to 300.
MarkerLimits limitsOf (MarkerType type)
{
    switch (type)
    {
        case MarkerType::KeyChange:     return { -6.0f, 6.0f, 1.0f };
        case MarkerType::VibratoEnding: return { 0.5f, 300.0f, 3.0f };
        case MarkerType::Lofi:          return { 0.5f, 300.0f, 40.0f };
        case MarkerType::BigReverb:     return { 0.5f, 300.0f, 4.0f };
        case MarkerType::Harmony:       return { 0.5f, 300.0f, 20.0f };
    }
    // Reached only by a number outside the named types; songFrom skips such markers before asking
    // for limits.
    return { 0.0f, 0.0f, 0.0f };
}

// Rounds to the given number of decimals, halves to the even neighbour.
double roundTo (double value, double scale)
{
    // The scale is a power of ten, 10 for one decimal and 100 for two. In the default rounding
    // mode 0.25 at scale 10 becomes 2.5, then 2, then 0.2.
    return std::nearbyint (value * scale) / scale;
}

// Both ends must lie within 12..108 and low must be strictly below high, so the default pair 0, 0
// counts as unknown.
bool melodyRangeKnown (float low, float high)
{
    return low >= 12.0f && low < high && high <= 108.0f;
}

juce::var object()
{
    return juce::var (new juce::DynamicObject());
}

void set (juce::var& o, const char* name, const juce::var& value)
{
    // Expects a var made by object(); the pointer is used without a null test.
    o.getDynamicObject()->setProperty (name, value);
}

juce::var get (const juce::var& o, const char* name)
{
    // A value that is not an object reads as void, just like a missing property. Callers can
    // therefore chain reads on damaged data: getArray() then gives null and the loose conversions
    // give their fallbacks.
    if (auto* d = o.getDynamicObject())
        return d->getProperty (name);
    return {};
}

// The best record of a singer: highest total, the first in list order on equal totals.
const ScoreRecord* bestOf (const std::vector<ScoreRecord>& scores, const juce::String& singer)
{
    const ScoreRecord* best = nullptr;
    for (const auto& r : scores)
        if (r.singer == singer && (best == nullptr || r.total > best->total))
            best = &r;
    return best;
}

// Builds a song from one JSON entry without rejecting it; fromVar checks the id afterwards.
Song songFrom (const juce::var& s)
{
    Song song;
    song.videoId = loose::toText (get (s, "videoId"));
    song.title = loose::toText (get (s, "title"));
    song.channel = loose::toText (get (s, "channel"));
    song.duration = loose::toDouble (get (s, "duration"), 0.0);
    song.transpose = std::clamp (loose::toInt (get (s, "transpose"), 0), -12, 12);
    song.originalKey = loose::toInt (get (s, "originalKey"), -1);
    // Negative keys all become -1 for unknown, and keys above 11 become 11.
    song.originalKey = song.originalKey < 0 ? -1 : std::min (song.originalKey, 11);
    song.originalScale = loose::toInt (get (s, "originalScale"), 0);
    song.saved = loose::toBool (get (s, "saved"), false);
    song.savedAt = loose::toInt64 (get (s, "savedAt"), 0);
    song.melodyLow = (float) loose::toDouble (get (s, "melodyLow"), 0.0);
    song.melodyHigh = (float) loose::toDouble (get (s, "melodyHigh"), 0.0);
    song.melodySeconds = (float) loose::toDouble (get (s, "melodySeconds"), 0.0);
    // The three melody values stand or fall together. Once zeroed, they also fail the high above
    // low test in songTo and stay out of the file.
    if (! melodyRangeKnown (song.melodyLow, song.melodyHigh))
        song.melodyLow = song.melodyHigh = song.melodySeconds = 0.0f;

    const auto singers = get (s, "singerTranspose");
    if (jsontext::isObject (singers))
        for (const auto& p : singers.getDynamicObject()->getProperties())
            song.singerTranspose[p.name.toString()] = std::clamp (loose::toInt (p.value, 0), -12, 12);

    // Records keep the order of the file, which has to be newest first because addScore counts its
    // newest records from the front.
    if (const auto* scores = get (s, "scores").getArray())
        for (const auto& r : *scores)
        {
            ScoreRecord record;
            record.singer = loose::toText (get (r, "singer"));
            record.name = loose::toText (get (r, "name"));
            record.total = (float) std::clamp (loose::toDouble (get (r, "total"), 0.0), 0.0, 100.0);
            record.grade = std::clamp (loose::toInt (get (r, "grade"), 0), 0, 5);
            record.at = loose::toInt64 (get (r, "at"), 0);
            song.scores.push_back (record);
        }

    if (const auto* markers = get (s, "markers").getArray())
        for (const auto& m : *markers)
        {
            const int type = loose::toInt (get (m, "type"), -1);
            // The number is checked before the cast to MarkerType. A missing or unreadable type
            // arrives here as -1 and the marker is dropped.
            if (type < 0 || type > 4)
                continue;
            Marker marker;
            marker.type = (MarkerType) type;
            marker.t = std::max (0.0, loose::toDouble (get (m, "t"), 0.0));
            const auto limits = limitsOf (marker.type);
            marker.value = std::clamp ((float) loose::toDouble (get (m, "value"), limits.missing), limits.low, limits.high);
            // Inserting by time restores ascending order even when the file lists its markers in
            // another order.
            insertMarker (song.markers, marker);
        }
    return song;
}

// The counterpart of songFrom. Optional groups are written only when they hold something, and
// songFrom gives the same empty state when they are absent.
juce::var songTo (const Song& song)
{
    auto s = object();
    set (s, "videoId", song.videoId);
    set (s, "title", song.title);
    set (s, "channel", song.channel);
    set (s, "duration", song.duration);
    set (s, "transpose", song.transpose);
    set (s, "originalKey", song.originalKey);
    set (s, "originalScale", song.originalScale);
    set (s, "saved", song.saved);
    set (s, "savedAt", song.savedAt);
    if (song.melodyHigh > song.melodyLow)
    {
        set (s, "melodyLow", roundTo (song.melodyLow, 100.0));
        set (s, "melodyHigh", roundTo (song.melodyHigh, 100.0));
        set (s, "melodySeconds", (int) std::nearbyint (song.melodySeconds));
    }
    if (! song.singerTranspose.empty())
    {
        auto singers = object();
        for (const auto& [id, semitones] : song.singerTranspose)
            singers.getDynamicObject()->setProperty (id, semitones);
        set (s, "singerTranspose", singers);
    }
    if (! song.scores.empty())
    {
        juce::Array<juce::var> scores;
        for (const auto& r : song.scores)
        {
            auto o = object();
            set (o, "singer", r.singer);
            set (o, "name", r.name);
            // One decimal is stored, so a total may differ slightly after a reload from the one
            // held in memory.
            set (o, "total", roundTo (r.total, 10.0));
            set (o, "grade", r.grade);
            set (o, "at", r.at);
            scores.add (o);
        }
        set (s, "scores", scores);
    }
    if (! song.markers.empty())
    {
        juce::Array<juce::var> markers;
        for (const auto& m : song.markers)
        {
            auto o = object();
            set (o, "t", m.t);
            set (o, "type", (int) m.type);
            set (o, "value", (double) m.value);
            markers.add (o);
        }
        set (s, "markers", markers);
    }
    return s;
}
}

//==============================================================================
bool Song::addScore (const ScoreRecord& record)
{
    const auto* best = bestOf (scores, record.singer);
    // Decided before the insert, which may move the records and leave best dangling. An equal
    // total is not a new best.
    const bool newBest = best == nullptr || record.total > best->total;
    scores.insert (scores.begin(), record);

    std::vector<ScoreRecord> kept;
    for (size_t i = 0; i < scores.size(); ++i)
    {
        const auto& r = scores[i];
        const auto* own = bestOf (scores, r.singer);
        // Positions 0 to 9 stay regardless of score; a later record stays only while it matches
        // its singer's best. A 95 at position 10 survives if that singer's other totals are lower,
        // so the list can hold more than ten. Once the singer reaches 96, the 95 is dropped. On
        // equal totals bestOf picks the newer record, so the older one can go.
        if ((int) i < Library::keptScores || (own != nullptr && own->total == r.total && own->at == r.at))
            kept.push_back (r);
    }
    scores = std::move (kept);
    return newBest;
}

bool Song::worthKeeping() const
{
    // Title, channel, duration and scale do not count, so a song that was merely created by
    // getOrCreate is not written.
    return saved || ! markers.empty() || transpose != 0 || originalKey >= 0 || melodyHigh > melodyLow
        || ! singerTranspose.empty() || ! scores.empty();
}

//==============================================================================
Library::Library (juce::File f) : file (std::move (f)) {}

juce::File Library::defaultFile()
{
    return paths::dataFolder().getChildFile ("KaraokeLibrary.json");
}

juce::File Library::load()
{
    // Songs, queue and page are reset first because fromVar appends to the first two and uses the
    // current page values as fallbacks.
    songs.clear();
    queue.clear();
    page = {};
    juce::File keptAside;
    // The check accepts only an object at the top level, so valid JSON such as a bare list is not
    // taken as a library.
    const auto document = storefiles::read (file, [] (const juce::var& v) { return jsontext::isObject (v); }, &keptAside);
    if (jsontext::isObject (document))
        fromVar (document);
    return keptAside;
}

void Library::fromVar (const juce::var& document)
{
    if (! jsontext::isObject (document))
        return;
    // A document without a version counts as version 1.
    const int version = loose::toInt (get (document, "version"), 1);

    if (const auto* list = get (document, "songs").getArray())
        for (const auto& s : *list)
        {
            if (! jsontext::isObject (s))
                continue;
            auto song = songFrom (s);
            // The first entry of an id wins, both over later duplicates in the document and over
            // songs already in the library.
            if (! isValidVideoId (song.videoId) || find (song.videoId) != nullptr)
                continue;
            songs.push_back (std::move (song));
        }

    if (const auto* list = get (document, "queue").getArray())
        for (const auto& q : *list)
        {
            QueueItem item;
            item.videoId = loose::toText (get (q, "videoId"));
            if (! isValidVideoId (item.videoId))
                continue;
            item.title = loose::toText (get (q, "title"));
            item.channel = loose::toText (get (q, "channel"));
            item.duration = loose::toDouble (get (q, "duration"), 0.0);
            queue.push_back (item);
        }

    const auto p = get (document, "page");
    if (jsontext::isObject (p))
    {
        page.hideMasthead = loose::toBool (get (p, "hideMasthead"), page.hideMasthead);
        page.hideRelated = loose::toBool (get (p, "hideRelated"), page.hideRelated);
        page.hideComments = loose::toBool (get (p, "hideComments"), page.hideComments);
        page.playerOnly = loose::toBool (get (p, "playerOnly"), page.playerOnly);
        page.sideHidden = loose::toBool (get (p, "sideHidden"), page.sideHidden);
        page.listView = std::clamp (loose::toInt (get (p, "listView"), page.listView), 0, 2);
        page.sideWidth = std::clamp (loose::toInt (get (p, "sideWidth"), page.sideWidth), 240, 1200);
        page.timelineCollapsed = loose::toBool (get (p, "timelineCollapsed"), page.timelineCollapsed);
        // Documents of version 1 have their stored list view replaced by 1. As toVar writes
        // version 2, a view chosen later survives the next load.
        if (version <= 1)
            page.listView = 1;
    }

    if (const auto* list = get (document, "searchHistory").getArray())
        for (const auto& h : *list)
        {
            const auto text = loose::toText (h).trim();
            // The list is stored newest first, so stopping at the limit drops the oldest searches.
            if (text.isNotEmpty() && searchHistory.size() < maxSearchHistory)
                searchHistory.add (text);
        }
}

juce::var Library::toVar() const
{
    auto root = object();
    set (root, "version", 2);
    juce::Array<juce::var> songList, queueList, history;
    // Songs not worth keeping are left out of the document but stay in memory, so pointers to them
    // remain valid.
    for (const auto& song : songs)
        if (song.worthKeeping())
            songList.add (songTo (song));
    // Queue items carry their own title, channel and duration, so they read back complete even
    // when their song is not written.
    for (const auto& item : queue)
    {
        auto q = object();
        set (q, "videoId", item.videoId);
        set (q, "title", item.title);
        set (q, "channel", item.channel);
        set (q, "duration", item.duration);
        queueList.add (q);
    }
    for (const auto& h : searchHistory)
        history.add (h);

    auto p = object();
    set (p, "hideMasthead", page.hideMasthead);
    set (p, "hideRelated", page.hideRelated);
    set (p, "hideComments", page.hideComments);
    set (p, "playerOnly", page.playerOnly);
    set (p, "sideHidden", page.sideHidden);
    set (p, "listView", page.listView);
    set (p, "sideWidth", page.sideWidth);
    set (p, "timelineCollapsed", page.timelineCollapsed);

    set (root, "songs", songList);
    set (root, "queue", queueList);
    set (root, "page", p);
    set (root, "searchHistory", history);
    return root;
}

bool Library::save() const
{
    return storefiles::write (file, toVar(), jsontext::Layout::multiLine);
}

const Song* Library::find (const juce::String& videoId) const
{
    for (const auto& song : songs)
        if (song.videoId == videoId)
            return &song;
    return nullptr;
}

Song* Library::find (const juce::String& videoId)
{
    // Reuses the const search. Casting const away is allowed because this overload runs on a
    // non-const library.
    return const_cast<Song*> (std::as_const (*this).find (videoId));
}

const Song* Library::findByTakeName (const juce::String& takeName) const
{
    auto wanted = takeName.trim();
    // Removes the counter of a repeated take: "Song (2)" becomes "Song", while "Song (Live)" stays
    // whole because its brackets hold letters.
    if (wanted.endsWithChar (')') && wanted.containsChar ('('))
    {
        const int open = wanted.lastIndexOfChar ('(');
        const auto counter = wanted.substring (open + 1, wanted.length() - 1);
        if (counter.containsOnly ("0123456789"))
        {
            const int cut = wanted.lastIndexOf (" (");
            if (cut >= 0)
                wanted = wanted.substring (0, cut).trim();
        }
    }

    const Song* found = nullptr;
    juce::int64 foundAt = 0;
    for (const auto& song : songs)
    {
        // The title goes through takeNameOf first, since the take's name was shortened and made
        // legal in the same way.
        if (! takeNameOf (song.title).equalsIgnoreCase (wanted))
            continue;
        juce::int64 newest = 0;
        for (const auto& r : song.scores)
            newest = std::max (newest, r.at);
        // Several titles can give the same take name; the song with the most recent score wins.
        // The null test lets a song without scores match at time 0, and on equal times the earlier
        // song in the library stays.
        if (found == nullptr || newest > foundAt)
        {
            found = &song;
            foundAt = newest;
        }
    }
    return found;
}

// The id is not checked here. An id that isValidVideoId refuses would be skipped by fromVar on the
// next load, so callers should pass valid ones.
Song& Library::getOrCreate (const juce::String& videoId)
{
    if (auto* song = find (videoId))
        return *song;
    Song song;
    song.videoId = videoId;
    songs.push_back (std::move (song));
    return songs.back();
}

// The pointers lead into the library's own songs, so edits through them change the library. They
// must not be kept across load, which clears the songs.
std::vector<Song*> Library::savedSongs()
{
    std::vector<Song*> list;
    for (auto& song : songs)
        if (song.saved)
            list.push_back (&song);
    std::stable_sort (list.begin(), list.end(), [] (const Song* a, const Song* b) { return a->savedAt > b->savedAt; });
    return list;
}

void Library::rememberSearch (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return;
    // Walks backwards so that a removal does not shift entries still to be visited. Searching
    // "abba" after "ABBA" leaves one entry, at the front, in the new spelling.
    for (int i = searchHistory.size(); --i >= 0;)
        if (searchHistory[i].equalsIgnoreCase (trimmed))
            searchHistory.remove (i);
    searchHistory.insert (0, trimmed);
    if (searchHistory.size() > maxSearchHistory)
        searchHistory.removeRange (maxSearchHistory, searchHistory.size() - maxSearchHistory);
}
}

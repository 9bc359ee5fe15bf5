// Sheets of the updates and notifications, in the program's Vietnamese, light and dark:
// - "updates_<theme key>_<text size>.png": the update card and the bell list as they drop
//   down over the main window (an update available, a few notifications), at each text size;
// - "update_dialog_<theme key>.png": the update dialog in each state (always dark): a check
//   under way, the latest version, a failed check with its toast, a newer version, a
//   required one, the download, the package ready with its terminal command;
// - "bell_list_<theme key>.png": the bell list empty, with nine items, and hovered.
#include "SheetKit.h"
#include "app/PluginProcessor.h"
#include "core/Paths.h"
#include "core/SharedSettings.h"
#include "editor/PluginEditor.h"
#include "updates/NotificationCenter.h"
#include "updates/NotificationPanel.h"
#include "updates/UpdateManager.h"
#include "updates/UpdateModal.h"
#include "ui/I18n.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioToast.h"
#include "ui/TextSize.h"

namespace
{
// A newer release with a package this computer can install, its date and its size.
juce::String newerRelease()
{
    // The raw string is cut around packageArchitecture() so the package address always fits the
    // computer running the tool. The checksum repeats "ab" 32 times, which makes the 64 hex digits
    // of a SHA-256, and the size is 25 MiB (25 * 1024 * 1024). Inside the raw string, \n stays two
    // characters, and the JSON parser turns it into a line break.
    return R"({"latest_version": "1.14.0", "published_date": "2026-11-02", "linux_installer_size_bytes": 26214400,
    "linux_installer_url": "https://releases.zorva.example/zorva/studio/releases/download/v1.14.0/Zorva-Studio-1.14.0-linux-)"
         + UpdateManager::packageArchitecture() + R"(.deb", "linux_installer_sha256": ")" + juce::String::repeatedString ("ab", 32) + R"(",
    "release_notes": "## 1.14.0\n- Faster start\n- Karaoke scores per singer\n- Fixes for Bluetooth headphones\n**Livestream**\nA new scene library with twelve backgrounds.\n- The camera keeps its colour after a restart"})";
}

// Base, owner and repository together spell the start of the package address in newerRelease(), so
// the release page and the package belong to one release site.
UpdateManager::Hosts releaseHost()
{
    UpdateManager::Hosts hosts;
    hosts.releaseWebBase = "https://releases.zorva.example";
    hosts.owner = "zorva";
    hosts.repository = "studio";
    return hosts;
}

// Builds a complete processor and editor for a single picture, opens the bell list or the update
// card and paints the whole window. The scale goes into the snapshot, not the layout: at 1.25 the
// 920-unit window would become 1150 pixels wide.
juce::Image shot (bool list, float scale)
{
    CalvaneAudioProcessor processor;
    if (processor.getUpdateManager() != nullptr)
        processor.getUpdateManager()->applyServerUpdatePayload (juce::JSON::parse (newerRelease()), false);
    // The version repeats the one in newerRelease(), so the card and the bell list speak of the
    // same release.
    if (auto* centre = processor.getNotificationCenter())
        centre->syncUpdateItem (true, false, "1.14.0", "Faster start");

    // createEditor() hands over ownership, and the cast gives access to this editor's own methods.
    // Declared after the processor, the editor is destroyed before it, as JUCE requires.
    std::unique_ptr<CalvaneAudioProcessorEditor> editor (dynamic_cast<CalvaneAudioProcessorEditor*> (processor.createEditor()));
    editor->setSize (920, editor->getClassicWindowHeight());
    // Runs the message loop for 30 ms, so that messages posted while the editor was built are
    // handled before a panel opens.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    if (list)
        editor->toggleNotificationPanel();
    else
        editor->toggleUpdatePopover();
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
}

// The dialog in one state of the manager, painted as it shows on the desktop.
juce::Image dialogShot (ModernLookAndFeel& laf, const std::function<void (UpdateManager&)>& state, const juce::String& toastTitle = {},
                        const juce::String& toastBody = {})
{
    // Each picture gets its own manager, so no status or payload carries over to the next one. The
    // state is applied before the dialog exists, and the dialog is therefore built from it.
    UpdateManager manager (false);
    state (manager);
    UpdateModal dialog (manager, laf);
    dialog.setSize (500, dialog.wantedHeight());
    dialog.showWindow();   // builds the notes
    dialog.setVisible (false);
    // Measured a second time because the notes now exist and can change the height the dialog
    // wants.
    dialog.setSize (500, dialog.wantedHeight());
    if (toastTitle.isNotEmpty())
    {
        // The dialog says why in its status card, as after a real failure, and nowhere else.
        dialog.setNotice (toastTitle, toastBody);
        // The notice can change the wanted height again. setSize() calls resized() only when the
        // size differs, so the explicit call below lays out the notice even if the height stayed
        // the same.
        dialog.setSize (500, dialog.wantedHeight());
        dialog.resized();
    }
    // Taken before the status goes back to idle, otherwise the picture could show the idle dialog.
    auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    manager.status = UpdateManager::idle;   // nothing left running
    return image;
}

// Returns caption and picture pairs in sheet order. The hosts are shared by all managers, so the
// order matters: one state clears them and the later ones need them back. Texts follow the current
// translation, which lets the caller run this once per language.
std::vector<std::pair<juce::String, juce::Image>> dialogStates (ModernLookAndFeel& laf)
{
    // Wraps a server answer as a state function. The inner lambda keeps its own copy of the text,
    // since it runs after this call has returned.
    const auto offer = [] (const juce::String& json) { return [json] (UpdateManager& m) { m.applyServerUpdatePayload (juce::JSON::parse (json), false); }; };
    std::vector<std::pair<juce::String, juce::Image>> shots;
    shots.push_back ({ "checking", dialogShot (laf, [] (UpdateManager& m) { m.status = UpdateManager::checking; }) });
    // An answer that names no latest_version gives the up-to-date state.
    shots.push_back ({ "the latest version", dialogShot (laf, offer ("{}")) });
    // The manager is left untouched here; the failure shows only through the title and body that
    // dialogShot() passes to setNotice().
    shots.push_back ({ "a failed check", dialogShot (laf, [] (UpdateManager&) {}, TRANS ("Couldn't check for updates"),
                                                     TRANS ("The update server could not be reached.")) });
    shots.push_back ({ "a failed check in a copy without an update address", dialogShot (laf, [] (UpdateManager&) {},
        TRANS ("Couldn't check for updates"), TRANS ("No update address is set in this copy of Zorva Studio.")) });
    shots.push_back ({ "a newer version", dialogShot (laf, offer (newerRelease())) });
    shots.push_back ({ "a version without a package for this computer, in a copy without a release page", dialogShot (laf,
        [] (UpdateManager& m)
        {
            // Cleared inside the state function, so it takes effect before this dialog is built
            // but not for the pictures above.
            UpdateManager::setHosts ({});
            m.applyServerUpdatePayload (juce::JSON::parse (R"({"latest_version": "1.14.0", "release_notes": "- Faster start"})"), false);
        }) });
    // Puts the release site back, for the states below and for the next run of this function in
    // another language or theme.
    UpdateManager::setHosts (releaseHost());
    shots.push_back ({ "a version without a package for this computer, its release page known; no date or size sent", dialogShot (laf,
        offer (R"({"latest_version": "1.14.0", "release_notes": "- Faster start\n- Karaoke scores per singer"})")) });
    shots.push_back ({ "a failed download where a release page is known: the page is the main button", dialogShot (laf, offer (newerRelease()),
        TRANS ("Couldn't download automatically"), TRANS ("The update server could not be reached.")) });
    shots.push_back ({ "a required update", dialogShot (laf, offer (R"({"latest_version": "1.14.0", "is_mandatory": true, "release_notes": "- Security fix for the score overlay"})")) });
    shots.push_back ({ "downloading", dialogShot (laf, [] (UpdateManager& m)
    {
        m.applyServerUpdatePayload (juce::JSON::parse (newerRelease()), false);
        // Set after the payload, so that this status is the one the dialog sees. A progress of
        // 0.38 of the 25 MiB package is 9.5 MiB.
        m.status = UpdateManager::downloading;
        m.downloadProgress = 0.38f;
        // The speed is written under the mutex of the manager's lifetime object, held to the end
        // of the lambda.
        const std::lock_guard<std::mutex> l (m.lifetime->mutex);
        m.downloadSpeed = 2.4;
    }) });
    shots.push_back ({ "the package ready, with its command", dialogShot (laf, [] (UpdateManager& m)
    {
        m.applyServerUpdatePayload (juce::JSON::parse (newerRelease()), false);
        // Only the path is composed; no package is written here. The name matches the end of the
        // address in newerRelease().
        const auto package = UpdateManager::downloadFolder().getChildFile ("Zorva-Studio-1.14.0-linux-" + UpdateManager::packageArchitecture() + ".deb");
        {
            const juce::ScopedLock sl (m.lock);
            m.downloadedInstallerPath = package.getFullPathName();
        }
        m.downloadProgress = 1.0f;
        // The ready status comes last, when the package path is already in place.
        m.status = UpdateManager::ready;
    }) });
    return shots;
}

// The bell list over a plain parent, painted with its shadow.
juce::Image listShot (ModernLookAndFeel& laf, NotificationCenter& centre, const std::function<void (NotificationPanel&)>& after = {})
{
    // Declared before the list, so it outlives it. The rectangle given to showUnder() lies at the
    // parent's top edge, from 380 to 410 of its 460 units.
    juce::Component parent;
    parent.setSize (460, 760);
    NotificationPanel list (laf, centre);
    list.showUnder (parent, { 380, 0, 30, 30 }, true);
    auto image = list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f);   // records the hit areas
    if (after)
    {
        // Runs after a first paint, because it may rely on positions recorded by that paint. The
        // second snapshot then replaces the first, which shows the earlier state.
        after (list);
        image = list.createComponentSnapshot (list.getLocalBounds(), true, 1.0f);
    }
    list.dismiss();
    return image;
}

// Nine items of every source and kind, as a store file holds them.
void writeNineItems (const juce::File& file)
{
    // Times are in whole seconds, and each item is dated by its age: 3000 is 50 minutes ago, 90000
    // is 25 hours ago.
    const auto now = juce::Time::currentTimeMillis() / 1000;
    auto item = [now] (const char* id, const char* source, const char* icon, const juce::String& title, const juce::String& body,
                       juce::int64 age, const char* state, std::initializer_list<std::pair<const char*, juce::var>> more = {})
    {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("id", id);
        o->setProperty ("source", source);
        o->setProperty ("icon", icon);
        o->setProperty ("title", title);
        o->setProperty ("body", body);
        o->setProperty ("created_at", now - age);
        o->setProperty ("received_at", now - age);
        o->setProperty ("state", state);
        for (const auto& [key, value] : more)
            o->setProperty (key, value);
        // The var takes its own reference to the object, which therefore survives the end of the
        // lambda.
        return juce::var (o.get());
    };
    using gallery::utf8;
    // Listed from newest to oldest. The account item a1 carries a support code in cta_url instead
    // of a web address, and s5 is already dismissed.
    juce::Array<juce::var> items {
        item ("local:update:1.14.0", "local", "update", TRANS ("New version %version%").replace ("%version%", "1.14.0"),
              utf8 ("Khởi động nhanh hơn, điểm karaoke theo từng ca sĩ"), 30, "new",
              { { "pinned", true }, { "cta_label", TRANS ("Update") }, { "cta_action", "start_update" },
                { "link_label", TRANS ("See what's new") }, { "link_action", "open_update" } }),
        item ("a1", "account", "account", utf8 ("Hỗ trợ đã trả lời báo cáo của bạn"), utf8 ("Mã hỗ trợ BL-ABC234: chúng tôi đã tìm ra nguyên nhân tiếng rè."), 45, "new",
              { { "cta_label", utf8 ("Xem") }, { "cta_action", "open_support" }, { "cta_url", "BL-ABC234" } }),
        item ("s1", "system", "maintenance", utf8 ("Bảo trì máy chủ tối nay"), utf8 ("Thư viện cảnh và preset cộng đồng tạm ngưng từ 23:00 đến 23:30."), 3000, "seen"),
        item ("s2", "system", "gift", utf8 ("Quà tặng: 5 hiệu ứng pad mới"), utf8 ("Tải về miễn phí trong PK Sound Effects."), 7200, "new",
              { { "cta_label", utf8 ("Mở trang") }, { "cta_action", "open_url" }, { "cta_url", "https://zorva.example/gift" } }),
        item ("s3", "system", "library", utf8 ("Cảnh livestream mới"), utf8 ("Mười hai phông nền mới trong thư viện cảnh."), 90000, "read",
              { { "cta_label", utf8 ("Mở thư viện") }, { "cta_action", "open_library" } }),
        item ("s4", "system", "info", utf8 ("Mẹo: giữ phím Space để nói chuyện"), {}, 200000, "read"),
        item ("a2", "account", "account", utf8 ("Gói của bạn đã được gia hạn"), {}, 400000, "read"),
        item ("s5", "system", "info", utf8 ("Chào mừng đến với Zorva Studio"), utf8 ("Xem hướng dẫn bắt đầu nhanh."), 900000, "dismissed"),
        item ("s6", "system", "info", utf8 ("Cập nhật điều khoản sử dụng"), {}, 1200000, "read"),
    };
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("version", 1);
    root->setProperty ("items", items);
    file.replaceWithText (juce::JSON::toString (juce::var (root.get())));
}

std::vector<std::pair<juce::String, juce::Image>> listStates (ModernLookAndFeel& laf)
{
    std::vector<std::pair<juce::String, juce::Image>> shots;
    const auto folder = paths::dataFolder();
    folder.createDirectory();
    {
        // Nothing here writes empty.json, so this centre starts without items.
        NotificationCenter empty (folder.getChildFile ("empty.json"));
        shots.push_back ({ "empty", listShot (laf, empty) });
    }
    // Set before the centres below are made; the address in item s2 lies under this domain. The
    // setting is shared, so it is cleared again at the end.
    NotificationCenter::setWebDomain ("zorva.example");
    const auto file = folder.getChildFile ("nine.json");
    writeNineItems (file);
    {
        NotificationCenter nine (file);
        nine.libraryAvailable = true;
        shots.push_back ({ "nine items (six shown)", listShot (laf, nine) });
    }
    // Written afresh, so the second list starts from the same states and ages whatever the first
    // centre did with the file.
    writeNineItems (file);
    {
        NotificationCenter nine (file);
        nine.libraryAvailable = true;
        shots.push_back ({ "all, a row hovered", listShot (laf, nine, [] (NotificationPanel& list)
        {
            list.showAll = true;
            list.refresh();
            const auto now = juce::Time::getCurrentTime();
            // Read after refresh(), when the rows are those of the full list. The point falls
            // inside the second row: a row top of 60 gives (134, 167).
            const juce::Point<float> at (14.0f + 120.0f, 7.0f + 80.0f + (float) list.rows[1].top + 20.0f);
            // The event is made by hand and passed straight to the list, so no real pointer is
            // needed. listShot() then paints the hovered row.
            list.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                              &list, &list, now, at, now, 1, false));
        }) });
    }
    NotificationCenter::setWebDomain ({});
    return shots;
}
}

namespace gallery
{
// Writes six files per theme, twelve in all: three window sheets, the dialog in Vietnamese and in
// English, and the bell list. Hosts, translations and createInstance are shared by the whole
// program and are put back along the way or at the end.
void renderUpdateSheets (const juce::File& outputFolder)
{
    const auto savedCreateInstance = juce::JUCEApplicationBase::createInstance;
    // JUCE takes a null createInstance to mean that the code is not running as a standalone
    // application. A function that returns null is enough to change that answer.
    if (savedCreateInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    gallery::ScratchSettings folders ("vi");
    // A release host, so that the dialog offers its release page.
    UpdateManager::setHosts (releaseHost());
    for (auto id : { theme::studioLight, theme::obsidian })
    {
        theme::setTheme (id, true);
        for (auto level : { textsize::normal, textsize::large, textsize::extraLarge })
        {
            const float scale = textsize::scaleOf (level);
            const auto card = shot (false, scale), list = shot (true, scale);
            // The extra 48 is three strips of 16: left, between and right. With two 920-pixel
            // pictures the sheet is 1888 wide, and the second one runs from 952 to 1872.
            juce::Image sheet (juce::Image::ARGB, card.getWidth() + list.getWidth() + 48, juce::jmax (card.getHeight(), list.getHeight()) + 32,
                               true, juce::SoftwareImageType());
            juce::Graphics g (sheet);
            g.fillAll (theme::presetFor (id).palette.windowBgBottom);
            g.drawImageAt (card, 16, 16);
            g.drawImageAt (list, card.getWidth() + 32, 16);
            writePng (sheet, outputFolder.getChildFile ("updates_" + theme::presetFor (id).key + "_"
                                                        + juce::String (juce::roundToInt (scale * 100)) + ".png"));
        }

        const auto& preset = theme::presetFor (id);
        ModernLookAndFeel laf;
        laf.setPalette (preset.palette);
        writeCaptionedSheet (dialogStates (laf), preset.palette, TRANS ("Check for updates"),
                             outputFolder.getChildFile ("update_dialog_" + preset.key + ".png"));
        {
            // The same states in English.
            const auto* vietnamese = juce::LocalisedStrings::getCurrentMappings();
            // Copied because setCurrentMappings() deletes the mappings it replaces. Without the
            // copy, Vietnamese would be lost after the first English sheet.
            const auto kept = vietnamese != nullptr ? new juce::LocalisedStrings (*vietnamese) : nullptr;
            // With no mappings, TRANS returns its own argument, which is the English text.
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            writeCaptionedSheet (dialogStates (laf), preset.palette, TRANS ("Check for updates"),
                                 outputFolder.getChildFile ("update_dialog_" + preset.key + "_en.png"));
            // JUCE takes ownership of the copy here. This must come before the bell list is drawn,
            // or its texts would be in English.
            juce::LocalisedStrings::setCurrentMappings (kept);
        }
        writeCaptionedSheet (listStates (laf), preset.palette, TRANS ("Notifications"),
                             outputFolder.getChildFile ("bell_list_" + preset.key + ".png"));
    }
    UpdateManager::forgetHosts();
    juce::JUCEApplicationBase::createInstance = savedCreateInstance;
}
}

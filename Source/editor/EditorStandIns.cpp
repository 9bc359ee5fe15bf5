#include "editor/EditorStandIns.h"
#include "app/PluginProcessor.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"



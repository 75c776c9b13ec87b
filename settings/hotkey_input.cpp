// The hotkey field: a Dear ImGui item of its own. Idle it shows the bound
// key's name; a click makes it the active item (capturing), and the next key
// that reaches the GUI's legacy key array ends the capture with that key.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "settings/hotkey_input.h"

#include <imgui_internal.h>

#include <cstring>

// Names of the virtual-key codes 0..165, mostly the Windows constant names;
// digits and letters stand for themselves.
const char* const key_names[key_name_count] = {
    /*   0 */ "None", "VK_LBUTTON", "VK_RBUTTON", "VK_CANCEL", "VK_MBUTTON", "VK_XBUTTON1", "VK_XBUTTON2", "Unknown",
    /*   8 */ "VK_BACK", "VK_TAB", "Unknown", "Unknown", "VK_CLEAR", "VK_RETURN", "Unknown", "Unknown",
    /*  16 */ "VK_SHIFT", "VK_CONTROL", "VK_MENU", "VK_PAUSE", "VK_CAPITAL", "VK_KANA", "Unknown", "VK_JUNJA",
    /*  24 */ "VK_FINAL", "VK_KANJI", "Unknown", "VK_ESCAPE", "VK_CONVERT", "VK_NONCONVERT", "VK_ACCEPT",
    "VK_MODECHANGE",
    /*  32 */ "VK_SPACE", "VK_PRIOR", "VK_NEXT", "VK_END", "VK_HOME", "VK_LEFT", "VK_UP", "VK_RIGHT",
    /*  40 */ "VK_DOWN", "VK_SELECT", "VK_PRINT", "VK_EXECUTE", "VK_SNAPSHOT", "VK_INSERT", "VK_DELETE", "VK_HELP",
    /*  48 */ "0", "1", "2", "3", "4", "5", "6", "7",
    /*  56 */ "8", "9", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
    /*  64 */ "Unknown", "A", "B", "C", "D", "E", "F", "G",
    /*  72 */ "H", "I", "J", "K", "L", "M", "N", "O",
    /*  80 */ "P", "Q", "R", "S", "T", "U", "V", "W",
    /*  88 */ "X", "Y", "Z", "VK_LWIN", "VK_RWIN", "VK_APPS", "Unknown", "VK_SLEEP",
    /*  96 */ "VK_NUMPAD0", "VK_NUMPAD1", "VK_NUMPAD2", "VK_NUMPAD3", "VK_NUMPAD4", "VK_NUMPAD5", "VK_NUMPAD6",
    "VK_NUMPAD7",
    /* 104 */ "VK_NUMPAD8", "VK_NUMPAD9", "VK_MULTIPLY", "VK_ADD", "VK_SEPARATOR", "VK_SUBTRACT", "VK_DECIMAL",
    "VK_DIVIDE",
    /* 112 */ "VK_F1", "VK_F2", "VK_F3", "VK_F4", "VK_F5", "VK_F6", "VK_F7", "VK_F8",
    /* 120 */ "VK_F9", "VK_F10", "VK_F11", "VK_F12", "VK_F13", "VK_F14", "VK_F15", "VK_F16",
    /* 128 */ "VK_F17", "VK_F18", "VK_F19", "VK_F20", "VK_F21", "VK_F22", "VK_F23", "VK_F24",
    /* 136 */ "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
    /* 144 */ "VK_NUMLOCK", "VK_SCROLL", "VK_OEM_NEC_EQUAL", "VK_OEM_FJ_MASSHOU", "VK_OEM_FJ_TOUROKU",
    "VK_OEM_FJ_LOYA", "VK_OEM_FJ_ROYA", "Unknown",
    /* 152 */ "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown", "Unknown",
    /* 160 */ "VK_LSHIFT", "VK_RSHIFT", "VK_LCONTROL", "VK_RCONTROL", "VK_LMENU", "VK_RMENU",
};

namespace {

// The codes the capture scans; the highest one down wins.
constexpr int first_capturable = 8;
constexpr int last_capturable = key_name_count - 1;

const char* shown_text(bool capturing, int value) {
  if (capturing) return "<Press a key>";
  if (value >= 1 && value <= last_capturable) return key_names[value];
  return value != 0 ? "Unknown" : "None";
}

}  // namespace

bool hotkey_input(const char* label, int* value, const ImVec2& size_arg) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;

  ImGuiContext& g = *GImGui;
  ImGuiIO& io = g.IO;
  const ImGuiStyle& style = g.Style;
  const ImGuiID id = window->GetID(label);
  const ImVec2 label_size = ImGui::CalcTextSize(label, nullptr, true);

  // Layout: the label on the left, the frame taking the rest of the item.
  const ImVec2 pos = window->DC.CursorPos;
  const ImVec2 size =
      ImGui::CalcItemSize(size_arg, ImGui::CalcItemWidth(), label_size.y + style.FramePadding.y * 2.0f);
  const ImRect frame_bb(pos + ImVec2(label_size.x + style.ItemInnerSpacing.x, 0.0f), pos + size);
  const ImRect total_bb(pos, pos + size);
  ImGui::ItemSize(size, style.FramePadding.y);
  if (!ImGui::ItemAdd(total_bb, id)) return false;

  // Interaction.
  const bool hovered = ImGui::ItemHoverable(frame_bb, id, g.LastItemData.InFlags);
  if (hovered) {
    ImGui::SetHoveredID(id);
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (io.MouseClicked[0]) {
      if (g.ActiveId != id) {
        // A fresh capture: keys and buttons already down do not count until
        // they are pressed again. The binding stays as it is until a key
        // ends the capture, so a capture abandoned in any way (a click
        // elsewhere, another tab, the window closed) leaves it unchanged.
        std::memset(io.MouseDown, 0, sizeof(io.MouseDown));
        std::memset(io.KeysDown, 0, sizeof(io.KeysDown));
      }
      ImGui::SetActiveID(id, window);
      // While capturing, the keyboard is the field's: the GUI's keyboard
      // navigation would otherwise take Escape (and Tab) first and end the
      // capture before the field sees the key.
      ImGui::SetActiveIdUsingAllKeyboardKeys();
      ImGui::FocusWindow(window);
    }
  } else if (io.MouseClicked[0] && g.ActiveId == id) {
    // A click elsewhere abandons the capture, unreported.
    ImGui::ClearActiveID();
  }

  bool changed = false;
  if (g.ActiveId == id) {
    int candidate = *value;
    for (int code = first_capturable; code <= last_capturable; ++code) {
      if (io.KeysDown[code]) {
        candidate = code;
        changed = true;
        ImGui::ClearActiveID();
      }
    }
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) {
      *value = 0;
      ImGui::ClearActiveID();
    } else {
      *value = candidate;
    }
  }

  // Drawing.
  ImGui::RenderFrame(frame_bb.Min, frame_bb.Max, ImGui::GetColorU32(ImVec4(0.2f, 0.25f, 0.3f, 1.0f)), true,
                     style.FrameRounding);
  char text[64];
  ImStrncpy(text, shown_text(g.ActiveId == id, *value), sizeof(text));
  const ImRect clip(frame_bb.Min, frame_bb.Min + size);
  ImGui::RenderTextClipped(frame_bb.Min + style.FramePadding, frame_bb.Max - style.FramePadding, text, nullptr,
                           nullptr, style.ButtonTextAlign, &clip);
  if (label_size.x > 0.0f) ImGui::RenderText(ImVec2(pos.x, frame_bb.Min.y + style.FramePadding.y), label);
  return changed;
}

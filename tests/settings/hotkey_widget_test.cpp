// The hotkey field on its own Dear ImGui context: the capture states, the
// key that wins, the text it shows, and the key-name table.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "settings/hotkey_input.h"

namespace {

constexpr const char* label = "Open/Close the preview menu";

// A GUI of its own: keys reach it as the module's input layer sends them,
// a key event plus the link between the virtual-key code and the GUI key.
class Gui {
 public:
  Gui() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // As the overlay sets it up: keyboard and gamepad navigation on.
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    io.DisplaySize = ImVec2(640, 480);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~Gui() { ImGui::DestroyContext(context_); }

  struct Frame {
    bool changed = false;
    bool capturing = false;
    bool left_down = false;  // the GUI's left button at the frame's start
    std::string text;  // everything the field rendered, frame text first
    ImRect item;
  };

  // One GUI frame; the field is drawn unless draw is false.
  Frame frame(int* value, bool draw = true) {
    Frame out;
    ImGui::NewFrame();
    out.left_down = ImGui::IsMouseDown(0);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 200));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    ImGui::Text("above");
    if (draw) {
      ImGui::LogToBuffer();
      out.changed = hotkey_input(label, value, ImVec2(0, 0));
      out.item = GImGui->LastItemData.Rect;
      out.text = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
      out.capturing = GImGui->ActiveId == ImGui::GetID(label);
      item_ = out.item;
    }
    ImGui::End();
    ImGui::Render();
    return out;
  }

  // The field's frame is the right-hand part of the item; the label is left.
  ImVec2 on_frame() const { return ImVec2(item_.Max.x - 4, (item_.Min.y + item_.Max.y) * 0.5f); }
  ImVec2 on_label() const { return ImVec2(item_.Min.x + 4, (item_.Min.y + item_.Max.y) * 0.5f); }
  ImVec2 outside() const { return ImVec2(item_.Max.x + 40, item_.Max.y + 60); }

  void mouse_to(ImVec2 p) { ImGui::GetIO().AddMousePosEvent(p.x, p.y); }
  void mouse_left(bool down) { ImGui::GetIO().AddMouseButtonEvent(0, down); }

  void key(int vk, ImGuiKey key, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(key, down);
    io.KeyMap[vk] = key;
    io.KeyMap[key] = vk;
  }

  // Moves onto the field and clicks it: press on one frame, release on the next.
  void click(int* value, ImVec2 at, Frame* press_frame = nullptr) {
    mouse_to(at);
    frame(value);
    mouse_left(true);
    Frame f = frame(value);
    if (press_frame) *press_frame = f;
    mouse_left(false);
    frame(value);
  }

  // Draws once so the field's place is known.
  void settle(int* value) { frame(value), frame(value); }

 private:
  ImGuiContext* context_;
  ImRect item_;
};

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(HotkeyWidget, IdleShowsTheBoundKeyAndItsLabel) {
  Gui gui;
  const struct {
    int value;
    const char* shown;
  } cases[] = {{114, "VK_F3"}, {0, "None"}, {65, "A"}, {48, "0"}, {160, "VK_LSHIFT"},
               {165, "VK_RMENU"}, {7, "Unknown"}, {200, "Unknown"}, {-1, "Unknown"}, {166, "Unknown"}};
  for (const auto& c : cases) {
    int value = c.value;
    Gui::Frame f = gui.frame(&value);
    EXPECT_TRUE(starts_with(f.text, c.shown)) << c.value << ": " << f.text;
    EXPECT_NE(f.text.find(label), std::string::npos) << f.text;
    EXPECT_FALSE(f.changed);
    EXPECT_EQ(value, c.value) << "an idle field never changes its value";
  }
}

// Until a key ends the capture, the binding stays the one before the click.
TEST(HotkeyWidget, ClickStartsCaptureWithoutReportOrChange) {
  Gui gui;
  int value = 114;
  gui.settle(&value);
  Gui::Frame press;
  gui.click(&value, gui.on_frame(), &press);
  EXPECT_TRUE(press.capturing);
  EXPECT_FALSE(press.changed);
  EXPECT_TRUE(starts_with(press.text, "<Press a key>")) << press.text;
  EXPECT_EQ(value, 114);

  // Frames pass without a key: still capturing, still unreported.
  for (int i = 0; i < 5; ++i) {
    Gui::Frame f = gui.frame(&value);
    EXPECT_TRUE(f.capturing);
    EXPECT_FALSE(f.changed);
    EXPECT_EQ(value, 114);
  }
  // A second click on the frame keeps capturing and changes nothing.
  gui.click(&value, gui.on_frame(), &press);
  EXPECT_TRUE(press.capturing);
  EXPECT_FALSE(press.changed);
  EXPECT_EQ(value, 114);
}

TEST(HotkeyWidget, CapturedKeyTable) {
  struct Key {
    int vk;
    ImGuiKey key;
  };
  const struct {
    const char* name;
    std::vector<Key> keys;  // pressed on the same frame
    int expected;
    const char* shown;
  } cases[] = {
      {"A", {{65, ImGuiKey_A}}, 65, "A"},
      {"left Shift", {{160, ImGuiKey_LeftShift}}, 160, "VK_LSHIFT"},
      {"right Control", {{163, ImGuiKey_RightCtrl}}, 163, "VK_RCONTROL"},
      {"Shift and A: the higher code", {{65, ImGuiKey_A}, {160, ImGuiKey_LeftShift}}, 160, "VK_LSHIFT"},
      {"F12", {{123, ImGuiKey_F12}}, 123, "VK_F12"},
      {"Backspace, the lowest code", {{8, ImGuiKey_Backspace}}, 8, "VK_BACK"},
      {"Escape", {{27, ImGuiKey_Escape}}, 0, "None"},
      {"Escape wins over what else is down", {{65, ImGuiKey_A}, {27, ImGuiKey_Escape}}, 0, "None"},
  };
  for (const auto& c : cases) {
    Gui gui;
    int value = 114;
    gui.settle(&value);
    gui.click(&value, gui.on_frame());
    for (const Key& k : c.keys) gui.key(k.vk, k.key, true);
    Gui::Frame f = gui.frame(&value);
    EXPECT_TRUE(f.changed) << c.name;
    EXPECT_FALSE(f.capturing) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
    EXPECT_TRUE(starts_with(f.text, c.shown)) << c.name << ": " << f.text;
    // Reported once: the key still held changes nothing afterwards.
    f = gui.frame(&value);
    EXPECT_FALSE(f.changed) << c.name;
    EXPECT_EQ(value, c.expected) << c.name;
  }
}

// Only a press on the frame starts a capture, and it lets go of the buttons:
// the GUI sees the left button up from the next frame on, though it is held.
TEST(HotkeyWidget, OnlyAPressOnTheFrameCapturesAndLetsGoOfTheButtons) {
  const struct {
    const char* name;
    ImVec2 (Gui::*at)() const;
    bool captures;
  } cases[] = {
      {"frame", &Gui::on_frame, true},
      {"label", &Gui::on_label, false},
      {"outside", &Gui::outside, false},
  };
  for (const auto& c : cases) {
    Gui gui;
    int value = 114;
    gui.settle(&value);
    gui.mouse_to((gui.*c.at)());
    gui.frame(&value);
    gui.mouse_left(true);
    Gui::Frame press = gui.frame(&value);
    EXPECT_EQ(press.capturing, c.captures) << c.name;
    Gui::Frame held = gui.frame(&value);
    EXPECT_EQ(held.capturing, c.captures) << c.name;
    EXPECT_EQ(held.left_down, !c.captures) << c.name;
    gui.mouse_left(false);
    gui.frame(&value);
    EXPECT_EQ(value, 114) << c.name;
  }
}

// An abandoned capture leaves the binding as it was before the click.
TEST(HotkeyWidget, ClickOutsideAbandonsTheCapture) {
  Gui gui;
  int value = 114;
  gui.settle(&value);
  gui.click(&value, gui.on_frame());
  Gui::Frame press;
  gui.click(&value, gui.outside(), &press);
  EXPECT_FALSE(press.capturing);
  EXPECT_FALSE(press.changed);
  EXPECT_EQ(value, 114);
  EXPECT_TRUE(starts_with(press.text, "VK_F3")) << press.text;
  // A key now reaches no capture.
  gui.key(65, ImGuiKey_A, true);
  Gui::Frame f = gui.frame(&value);
  EXPECT_FALSE(f.changed);
  EXPECT_EQ(value, 114);
}

TEST(HotkeyWidget, FieldNotDrawnForAFrameEndsTheCapture) {
  Gui gui;
  int value = 114;
  gui.settle(&value);
  gui.click(&value, gui.on_frame());
  gui.frame(&value, false);  // another tab shown: the active item is dropped
  gui.frame(&value, false);
  gui.key(65, ImGuiKey_A, true);
  Gui::Frame f = gui.frame(&value);
  EXPECT_FALSE(f.capturing);
  EXPECT_FALSE(f.changed);
  EXPECT_EQ(value, 114);
  EXPECT_TRUE(starts_with(f.text, "VK_F3")) << f.text;
}

TEST(HotkeyWidget, KeyHeldBeforeTheClickCountsOnlyWhenPressedAgain) {
  Gui gui;
  int value = 114;
  gui.settle(&value);
  gui.key(65, ImGuiKey_A, true);
  gui.frame(&value);
  gui.click(&value, gui.on_frame());
  for (int i = 0; i < 3; ++i) {
    Gui::Frame f = gui.frame(&value);
    EXPECT_TRUE(f.capturing);
    EXPECT_FALSE(f.changed);
  }
  gui.key(65, ImGuiKey_A, false);
  gui.frame(&value);
  gui.key(65, ImGuiKey_A, true);
  Gui::Frame f = gui.frame(&value);
  EXPECT_TRUE(f.changed);
  EXPECT_EQ(value, 65);
}

TEST(HotkeyWidget, KeyNamesCoverZeroTo165) {
  // The rows that carry a name other than the digit, letter and unknown rows.
  const std::pair<int, const char*> named[] = {
      {0, "None"},          {1, "VK_LBUTTON"},         {2, "VK_RBUTTON"},         {3, "VK_CANCEL"},
      {4, "VK_MBUTTON"},    {5, "VK_XBUTTON1"},        {6, "VK_XBUTTON2"},        {8, "VK_BACK"},
      {9, "VK_TAB"},        {12, "VK_CLEAR"},          {13, "VK_RETURN"},         {16, "VK_SHIFT"},
      {17, "VK_CONTROL"},   {18, "VK_MENU"},           {19, "VK_PAUSE"},          {20, "VK_CAPITAL"},
      {21, "VK_KANA"},      {23, "VK_JUNJA"},          {24, "VK_FINAL"},          {25, "VK_KANJI"},
      {27, "VK_ESCAPE"},    {28, "VK_CONVERT"},        {29, "VK_NONCONVERT"},     {30, "VK_ACCEPT"},
      {31, "VK_MODECHANGE"}, {32, "VK_SPACE"},         {33, "VK_PRIOR"},          {34, "VK_NEXT"},
      {35, "VK_END"},       {36, "VK_HOME"},           {37, "VK_LEFT"},           {38, "VK_UP"},
      {39, "VK_RIGHT"},     {40, "VK_DOWN"},           {41, "VK_SELECT"},         {42, "VK_PRINT"},
      {43, "VK_EXECUTE"},   {44, "VK_SNAPSHOT"},       {45, "VK_INSERT"},         {46, "VK_DELETE"},
      {47, "VK_HELP"},      {91, "VK_LWIN"},           {92, "VK_RWIN"},           {93, "VK_APPS"},
      {95, "VK_SLEEP"},     {106, "VK_MULTIPLY"},      {107, "VK_ADD"},           {108, "VK_SEPARATOR"},
      {109, "VK_SUBTRACT"}, {110, "VK_DECIMAL"},       {111, "VK_DIVIDE"},        {144, "VK_NUMLOCK"},
      {145, "VK_SCROLL"},   {146, "VK_OEM_NEC_EQUAL"}, {147, "VK_OEM_FJ_MASSHOU"}, {148, "VK_OEM_FJ_TOUROKU"},
      {149, "VK_OEM_FJ_LOYA"}, {150, "VK_OEM_FJ_ROYA"}, {160, "VK_LSHIFT"},       {161, "VK_RSHIFT"},
      {162, "VK_LCONTROL"}, {163, "VK_RCONTROL"},      {164, "VK_LMENU"},         {165, "VK_RMENU"},
  };
  std::string expected[key_name_count];
  for (int c = 0; c < key_name_count; ++c) expected[c] = "Unknown";
  for (const auto& [code, name] : named) expected[code] = name;
  for (int c = 48; c <= 57; ++c) expected[c] = std::string(1, char('0' + c - 48));
  for (int c = 65; c <= 90; ++c) expected[c] = std::string(1, char('A' + c - 65));
  for (int c = 96; c <= 105; ++c) expected[c] = "VK_NUMPAD" + std::to_string(c - 96);
  for (int c = 112; c <= 135; ++c) expected[c] = "VK_F" + std::to_string(c - 111);
  for (int c = 0; c < key_name_count; ++c) {
    ASSERT_NE(key_names[c], nullptr) << c;
    EXPECT_EQ(key_names[c], expected[c]) << c;
  }
}

// Dear ImGui's assertions fail the test instead of only being reported.
void marvane_imgui_assert(const char* expression, const char* file, int line) {
  ADD_FAILURE() << "imgui assert: " << expression << " (" << file << ":" << line << ")";
}

#include "launcher/recomp_runtime_ui.h"

#include <string>

struct RecompRuntimeUi {
    RecompRuntimeUiDesc desc;
    bool open = false;
    std::string status;
    std::vector<std::string> calls;
};

extern "C" {

const PsxMenuProvider* recomp_ui_psx_menu_provider() { return nullptr; }

RecompRuntimeUi* recomp_runtime_ui_create(const RecompRuntimeUiDesc* desc) {
    if (!desc) return nullptr;
    RecompRuntimeUi* ui = new RecompRuntimeUi;
    ui->desc = *desc;
    ui->calls.push_back("create");
    return ui;
}

void recomp_runtime_ui_destroy(RecompRuntimeUi* ui) { delete ui; }

void recomp_runtime_ui_open(RecompRuntimeUi* ui) {
    if (!ui) return;
    ui->open = true;
    ui->calls.push_back("open");
}

void recomp_runtime_ui_close(RecompRuntimeUi* ui) {
    if (!ui) return;
    ui->open = false;
    ui->calls.push_back("close");
}

int recomp_runtime_ui_is_open(RecompRuntimeUi* ui) { return ui && ui->open ? 1 : 0; }

void recomp_runtime_ui_handle_input(RecompRuntimeUi* ui, int code, int pressed, int repeat) {
    if (!ui) return;
    ui->calls.push_back("input " + std::to_string(code) + " " + std::to_string(pressed) + " " + std::to_string(repeat));
}

void recomp_runtime_ui_set_status(RecompRuntimeUi* ui, const char* text) {
    if (!ui) return;
    ui->status = text ? text : "";
    ui->calls.push_back("status " + ui->status);
}

void recomp_runtime_ui_render_argb8888(RecompRuntimeUi* ui, u32*, int width, int height, int pitch) {
    if (!ui) return;
    ui->calls.push_back("render " + std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(pitch));
}

}  // extern "C"

const std::vector<std::string>& recomp_runtime_ui_calls(const RecompRuntimeUi* ui) {
    static const std::vector<std::string> none;
    return ui ? ui->calls : none;
}
const RecompRuntimeUiDesc* recomp_runtime_ui_desc(const RecompRuntimeUi* ui) { return ui ? &ui->desc : nullptr; }
const char* recomp_runtime_ui_status(const RecompRuntimeUi* ui) { return ui ? ui->status.c_str() : ""; }

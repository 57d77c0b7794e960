/*
 * Builds the settings form a graphical front end shows as nested JSON under four keys: "setting"
 * for the scan switch and interval, "new" for the plot path field, "info" for the status fields
 * and "table" for the path columns. Only the scan switch and interval read the configuration;
 * every other entry is fixed.
 */
#include "miner/chain/miner_config.h"

#include <nlohmann/json.hpp>
#include <string>

namespace client::miner::chain {

entity::Params GetMinerConfig(const config::MiningConfig& config) {
  using nlohmann::json;
  // The current value follows config.ScanPath, so true gives "1" and false gives "0", matching the
  // option values.
  const json scan = {{"type", "select"},
                     {"title", "扫描新文件"},
                     {"name", "scan"},
                     {"value", config.ScanPath ? "1" : "0"},
                     {"options", json::array({{{"text", "开启"}, {"value", "1"}, {"select", true}},
                                              {{"text", "关闭"}, {"value", "0"}, {"select", false}}})}};
  // The interval travels as text, so a ScanMinute of 30 becomes "30".
  const json scanTime = {{"type", "input"},
                         {"title", "扫描时间(分)"},
                         {"name", "scanTime"},
                         {"placeholder", "请输入扫描间隔(分)"},
                         {"value", std::to_string(config.ScanMinute)}};
  entity::Params form;
  form.Set("setting", {{"title", "系统设置"}, {"show", true}, {"list", json::array({scan, scanTime})}});
  form.Set("new", {{"title", "扫盘路径设置"},
                   {"show", true},
                   {"list", json::array({{{"name", "path"}, {"title", "请选择文件路径"}, {"type", "path"}, {"value", ""}}})}});
  form.Set("info", json::array({{{"field", "miner_name"}, {"title", "矿机名"}},
                                {{"field", "capacity"}, {"title", "算力"}},
                                {{"field", "task"}, {"title", "当前任务"}}}));
  // The flags here are strings rather than JSON booleans, and the column widths add up to 0.6 (0.3
  // + 0.1 + 0.1 + 0.1).
  form.Set("table", {{"operator", "true"},
                     {"item", {{"add", "false"}, {"remove", "true"}}},
                     {"list", json::array({{{"field", "path"}, {"title", "路径"}, {"percent", 0.3}},
                                           {{"field", "capacity"}, {"title", "容量"}, {"percent", 0.1}},
                                           {{"field", "free"}, {"title", "闲置空间"}, {"percent", 0.1}},
                                           {{"field", "file_count"}, {"title", "文件数"}, {"percent", 0.1}}})}});
  return form;
}

}  // namespace client::miner::chain

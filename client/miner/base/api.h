/*
 * Declares, as pure virtual methods, every operation the console loop or a front end calls on the
 * miner wrapper, so a concrete wrapper must supply all of them. Most take loose entity::Params
 * arguments and answer with a Result that holds a value or an error text.
 */
#pragma once
// The miner wrapper's operations for the console loop and a graphical front
// end: start and stop, the web account, settings and plot paths.

#include <memory>
#include <string>
#include <vector>

#include "entity/params.h"
#include "entity/plot_file.h"
#include "miner/base/miner.h"
#include "miner/base/space.h"
#include "miner/base/types.h"

namespace client::miner::base {

class Api {
 public:
  // Virtual, so destroying a wrapper through an Api pointer runs the concrete wrapper's
  // destructor.
  virtual ~Api() = default;

  virtual Result AddPath(const entity::Params& args) = 0;
  virtual Result AddPlotPath(const entity::Params& args) = 0;
  virtual std::vector<std::shared_ptr<Space>> GetAllSpaces() = 0;
  virtual std::shared_ptr<Miner> GetMiner() = 0;
  virtual std::vector<entity::PlotFile> GetSpaces(const std::string& path) = 0;
  virtual Result GetUserInfo(const entity::Params& args) = 0;
  virtual Result Login(const entity::Params& args) = 0;
  virtual Result MinerConfig(const entity::Params& args) = 0;
  virtual Result MinerStatus(const entity::Params& args) = 0;
  virtual Result ModifyMinerName(const entity::Params& args) = 0;
  virtual void Release() = 0;
  virtual Result RemovePlotFile(const entity::Params& args) = 0;
  virtual Result RemovePlotPath(const entity::Params& args) = 0;
  virtual void SaveConfig() = 0;
  virtual void SetProxyInfo(const entity::Params& args) = 0;
  virtual Result Setting(const entity::Params& args) = 0;
  // Unlike the other operations, success here carries no value, only the absence of an error text.
  virtual Status Start() = 0;
  virtual void Stop() = 0;
  virtual Result VerificationCode() = 0;
};

}  // namespace client::miner::base

// One test per peer program the interop tests use, so that the end of a test run lists each
// missing peer by name and package among the tests that did not run.
#include "tests/peer_support.h"

namespace {

class Peer : public testing::TestWithParam<peers::Peer> {};

TEST_P(Peer, CanRun) {
  const char *program = GetParam().program;
  QVZ_NEED_PEERS(program);
}

std::string PeerName(const testing::TestParamInfo<peers::Peer> &info) {
  return std::string(info.param.program) + "_from_" + info.param.package;
}

INSTANTIATE_TEST_SUITE_P(Optional, Peer, testing::ValuesIn(peers::Known()), PeerName);

}  // namespace

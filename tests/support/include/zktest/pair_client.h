// The IO server's client link, under the name the tests use.
#pragma once

#include "zk/pair_link.h"

namespace zktest {
using Bytes = zk::io::Bytes;
using PairClient = zk::io::PairLink;
}  // namespace zktest

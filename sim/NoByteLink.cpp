#include "sim/ByteLinkOutlets.h"

// Built where the system has no pipe one thread can wait on while another wakes it: the byte
// link's options are refused with this reason, and nothing else of the link is built.
std::optional<std::string> pedalsim::byteLinkUnavailable()
{
    return "this system gives no pipe that one thread can wait on while another wakes it";
}

std::unique_ptr<pedalsim::ByteLinkOutlets> pedalsim::makeByteLinkOutlets (double, bool, ByteLinkOutlets::Deliver,
                                                                          std::shared_ptr<LinkCounters>)
{
    return {};
}

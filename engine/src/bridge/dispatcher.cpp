#include "bridge/dispatcher.hpp"

#include <exception>

#include "api/operation_registry.hpp"
#include "bridge/call_buffer.hpp"
#include "bridge/call_order.hpp"
#include "bridge/job_pool.hpp"
#include "bridge/message_post.hpp"
#include "bridge/result_messages.hpp"
#include "bridge/wire_fault.hpp"

namespace zv::bridge {
namespace {

constexpr const char* kFaultWithoutText = "engine fault without a message";

void post_fault(std::int64_t port, const char* text) noexcept {
  try {
    post_message(port, bridge_codec::wire_message_fault(text));
  } catch (...) {
  }
}

void run_job(std::int64_t port, Work& work) noexcept {
  Message reply;
  try {
    reply = work();
    // Drops what the work did not take over, ending any progress stream
    // before the reply goes out.
    work.reset();
  } catch (const std::exception& e) {
    work.reset();
    reply = bridge_codec::wire_message_fault(e.what());
  } catch (...) {
    work.reset();
    reply = bridge_codec::wire_message_fault(kFaultWithoutText);
  }
  post_message(port, std::move(reply));
}

}  // namespace

std::string not_available_text(std::int32_t id) {
  const auto* info = operation_info(id);
  const std::string name = info ? std::string(info->name) : std::to_string(id);
  return "此版本未提供该功能（" + name + "）";
}

void dispatch(std::int32_t id, std::int64_t port, std::uint8_t* buffer, std::int32_t capacity,
              std::int32_t written) noexcept {
  CallBuffer owner(buffer, capacity);
  const OperationInfo* info = operation_info(id);
  if (info == nullptr) {
    post_fault(port, ("unknown operation id " + std::to_string(id)).c_str());
    return;
  }
  const Decoder decoder = find_operation(id);
  if (decoder == nullptr) {
    // The call is still checked against the list, so a malformed one faults
    // here as it will once the work exists. An infallible operation has no
    // error text on the wire, so its refusal travels as a fault that still
    // names the missing work.
    try {
      ArgReader reader(buffer, capacity, written, owner);
      check_arguments(id, reader);
      reader.finish();
      owner.release();
      const std::string text = not_available_text(id);
      post_message(port, info->fallible ? bridge_codec::wire_message_err_text(text)
                                        : bridge_codec::wire_message_fault(text));
    } catch (const std::exception& e) {
      post_fault(port, e.what());
    } catch (...) {
      post_fault(port, kFaultWithoutText);
    }
    return;
  }
  JobPool& pool = JobPool::instance();
  try {
    // Bytes arguments stay in the buffer: the job's views of them keep it
    // until the job lets go of its arguments.
    ArgReader reader(buffer, capacity, written, owner);
    Work work = decoder(reader);
    reader.finish();
    owner.release();
    auto job = [port, work = std::move(work), order = stamp_call()]() mutable {
      const CallOrderScope sent(order);
      run_job(port, work);
    };
    if (!pool.submit(std::move(job))) throw WireFault("the job pool was unable to send the job into its queue");
  } catch (const std::exception& e) {
    post_fault(port, e.what());
  } catch (...) {
    post_fault(port, kFaultWithoutText);
  }
}

}  // namespace zv::bridge

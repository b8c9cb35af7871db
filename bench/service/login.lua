-- Signs in, rotating over many students with their right PIN.
local next_thread = 0
function setup(thread)
  thread:set("tid", next_thread)
  next_thread = next_thread + 1
end

local students, counter
function init(args)
  students = tonumber(os.getenv("BENCH_STUDENTS") or "200")
  counter = 0
end

function request()
  counter = counter + 1
  local s = (tid * 7919 + counter) % students + 1
  local body = string.format([[{"studentName":"Bench Öğrenci %d","pin":"%s","deviceId":"bench-login-device-%d","appVersion":"0.5.69-pilot"}]],
    s, os.getenv("BENCH_PIN"), tid)
  return wrk.format("POST", "/v1/student/login", {["Content-Type"] = "application/json"}, body)
end

function done(summary, latency, requests)
  io.write(string.format("RESULT p50_ms=%.1f p99_ms=%.1f requests=%d failed=%d\n",
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.requests, summary.errors.status))
end

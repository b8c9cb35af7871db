-- Posts sync requests of 20 upload bundles, spread over many students; every bundle has
-- a fresh idempotency key, so each one is really stored.
local next_thread = 0
local threads = {}

function setup(thread)
  thread:set("tid", next_thread)
  next_thread = next_thread + 1
  table.insert(threads, thread)
end

local students, counter, activities

function init(args)
  students = tonumber(os.getenv("BENCH_STUDENTS") or "200")
  counter = 0
  -- One programme day's worth of activities, as the app sends them.
  local parts = {}
  for i = 1, 6 do
    parts[i] = string.format([[{"activityCode":"blok_dorad","activityOrder":%d,"startedAt":"2026-05-01T09:0%d:00.000Z","completedAt":"2026-05-01T09:0%d:50.000Z","durationSeconds":50,"correctCount":8,"incorrectCount":2,"score":80,"metrics":{"module":"Blok Dorad","title":"Kırlangıcın Uzun Yolculuğu","wpm":165,"comp":80,"assessmentRole":"training","dailyStepId":"d1-s%d","dailyStepName":"Blok okuma","dailyStepGroup":"reading","accepted":true,"sourceFamilyId":"kirlangic","speedProfile":{"verifiedReadingWpm":160,"trainingReadingWpm":175,"eyeTrainingBpm":90,"eyeEquivalentWpm":180,"capturedAt":"2026-05-01T09:00:00.000Z"}}}]], i, i, i, i)
  end
  activities = table.concat(parts, ",")
end

function request()
  counter = counter + 1
  local s = (tid * 7919 + counter) % students + 1
  local bundles = {}
  for j = 1, 20 do
    bundles[j] = string.format([[{"idempotencyKey":"b-%d-%d-%d","sessionKind":"main_30","status":"completed","programDay":%d,"startedAt":"2026-05-01T09:00:00.000Z","completedAt":"2026-05-01T09:30:00.000Z","durationSeconds":1800,"verifiedWpm":160,"readingPulseWpm":null,"comprehensionPercent":80,"contentType":"olay_orgulu","textId":"kirlangic","textTitle":"Kırlangıcın Uzun Yolculuğu","decisionPayload":{"assessmentRole":null,"learningDecision":null,"speedProfile":null},"summaryPayload":{"activityCount":6,"modules":["Blok Dorad"],"acceptedReadingCount":6},"clientCreatedAt":"2026-05-01T09:30:00.000Z","activities":[%s]}]],
      tid, counter, j, (j - 1) % 30 + 1, activities)
  end
  local body = string.format([[{"deviceId":"bench-device-%d","offlineGrant":"bench-token-%d","appVersion":"0.5.69-pilot","sessions":[%s]}]],
    s, s, table.concat(bundles, ","))
  return wrk.format("POST", "/v1/student/sync", {["Content-Type"] = "application/json"}, body)
end

function done(summary, latency, requests)
  local ok = summary.requests - summary.errors.status
  local seconds = summary.duration / 1e6
  io.write(string.format("RESULT bundles_per_second=%.0f requests=%d failed=%d p99_ms=%.1f\n",
    ok * 20 / seconds, summary.requests, summary.errors.status, latency:percentile(99) / 1000))
end

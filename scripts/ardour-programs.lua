-- Run by scripts/ardour-programs inside ardour7-lua (Ardour's headless Lua session). It makes a
-- session, adds a MIDI track with the plug-in as its instrument, and chooses every factory
-- program the way Ardour's preset menu does (load_preset of a program Ardour lists as a factory
-- preset). Each choice must return within the limit, and the values Ardour holds afterwards must
-- be the program's, as its factory document says.
-- Lines starting "choosing " and "returned " are read by the script's watchdog; "FAIL " lines
-- are failures, "RESULT " the summary.

local sessionDir = os.getenv ("BRISQUELL_SESSION_DIR")
local documentsDir = os.getenv ("BRISQUELL_DOCUMENTS")
local limitMs = tonumber (os.getenv ("BRISQUELL_LIMIT_MS") or "1000")
local settleMs = tonumber (os.getenv ("BRISQUELL_SETTLE_MS") or "2000")

local factoryPrograms = { "AlienChurch", "BowedGlass", "CaveStrings", "CouncilsPiano", "DistordedBass", "FeedbackHarp",
    "IsThisTB", "IsThisTBThroughPlates", "JudgementAwaits", "OldResonances", "PreparedPiano", "RythmicBow",
    "SensitiveSkin", "Sharp", "ShockingPluck", "Slappy", "SurroundedByBells", "XyloStyle" }
local programs = factoryPrograms

local only = os.getenv ("BRISQUELL_ONLY") or ""
if only ~= "" then
    local chosen = {}
    for name in only:gmatch ("[^,]+") do chosen[#chosen + 1] = name end
    programs = chosen
end

-- Parameters whose values differ between programs, so that a program that did not reach the host
-- (or reached the plug-in and not the host) shows. Ardour holds a VST3 parameter's normalised
-- value: a choice's steps come from Ardour's own descriptor, a number's range is the layout's.
local checked = {
    { label = "src0 Type", id = "src0_type" },
    { label = "src1 Type", id = "src1_type" },
    { label = "res0 Type", id = "res0_type" },
    { label = "res1 Type", id = "res1_type" },
    { label = "Output Volume", id = "outputVolume", low = -60, high = 6 },
    { label = "Voices", id = "numVoices", low = 1, high = 8 },
}
local tolerance = 2e-4 -- well under a step of any of them (0.1 dB of Output Volume is 0.0015)

local failures = 0
local function fail (...)
    failures = failures + 1
    print ("FAIL " .. string.format (...))
    io.stdout:flush()
end

local function say (...)
    print (string.format (...))
    io.stdout:flush()
end

local function nowMs() return ARDOUR.LuaAPI.monotonic_time() / 1000 end

local function documentValues (name)
    local f = io.open (documentsDir .. "/" .. name .. ".xml", "r")
    if not f then return nil end
    local text = f:read ("a")
    f:close()
    local values = {}
    for id, value in text:gmatch ('<PARAM id="([^"]+)" value="([^"]+)"') do values[id] = tonumber (value) end
    return values
end

-- Setup errors end the run with an error: there is nothing to measure without them.
assert (AudioEngine:set_backend ("JACK", "", ""), "Ardour has no JACK backend")
assert (create_session (sessionDir, "programs", 48000), "Ardour could not make a session on the JACK server")

local info = ARDOUR.LuaAPI.new_plugin_info ("Brisquell", ARDOUR.PluginType.VST3)
assert (not info:isnil(), "Ardour does not know the VST3 (not found or not scanned)")
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Brisquell",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert (tracks:size() == 1, "Ardour made no MIDI track")
local proc = tracks:front():nth_plugin (0)
assert (not proc:isnil(), "the track has no instrument")
local plug = proc:to_insert():plugin (0)

-- Ardour's factory presets of a VST3 are its programs, by number.
local listed = {}
for i = 0, 127 do
    local preset = plug:preset_by_uri (string.format ("VST3-P:%s:%04d", plug:unique_id(), i))
    if preset == nil then break end
    listed[#listed + 1] = preset.label
end
local expectedList = { "Default" }
for _, name in ipairs (factoryPrograms) do expectedList[#expectedList + 1] = name end
if table.concat (listed, ",") ~= table.concat (expectedList, ",") then
    fail ("Ardour lists %d presets (%s), not Default and the %d factory programs", #listed, table.concat (listed, ", "), #factoryPrograms)
end
say ("presets: %d listed", #listed)

local index = {}
for j = 0, plug:parameter_count() - 1 do index[plug:parameter_label (j)] = j end
for _, c in ipairs (checked) do
    c.index = index[c.label]
    assert (c.index, "the plug-in has no parameter \"" .. c.label .. "\"")
    if not c.low then
        local _, pd = plug:get_parameter_descriptor (c.index, ARDOUR.ParameterDescriptor())
        assert (pd[2].rangesteps > 1, "Ardour sees no steps for \"" .. c.label .. "\"")
        c.low, c.high = 0, pd[2].rangesteps - 1
    end
end

local function expectedFor (name)
    local values = documentValues (name)
    if not values then return nil end
    local expected = {}
    for k, c in ipairs (checked) do
        local v = values[c.id]
        if v == nil then return nil end
        expected[k] = (v - c.low) / (c.high - c.low)
    end
    return expected
end

local function heldValues()
    local held = {}
    for k, c in ipairs (checked) do held[k] = ARDOUR.LuaAPI.get_processor_param (proc, c.index, true) end
    return held
end

local function mismatches (held, expected)
    local wrong = {}
    for k, c in ipairs (checked) do
        if math.abs (held[k] - expected[k]) > tolerance then
            wrong[#wrong + 1] = string.format ("%s %.5f (program: %.5f)", c.label, held[k], expected[k])
        end
    end
    return wrong
end

local returned, matched, previous = 0, 0, nil
for _, name in ipairs (programs) do
    local expected = expectedFor (name)
    if not expected then
        fail ("%s: no factory document with the checked values in %s", name, documentsDir)
        goto continue
    end
    -- A program whose checked values equal the one before could not show a change that never came.
    if previous and #mismatches (previous, expected) == 0 then
        fail ("%s: the checked values are those of the program before; the check would prove nothing", name)
    end
    previous = expected

    local preset = plug:preset_by_label (name)
    if preset == nil then
        fail ("%s: Ardour has no preset of that name", name)
        goto continue
    end

    say ("choosing %s", name)
    local start = nowMs()
    local ok = plug:load_preset (preset)
    local took = nowMs() - start
    say ("returned %s %.1f", name, took)
    if not ok then
        fail ("%s: load_preset returned false", name)
    elseif took > limitMs then
        fail ("%s: load_preset took %.0f ms (limit %d ms)", name, took, limitMs)
    else
        returned = returned + 1
    end

    -- The host may learn the values during the call or soon after it; it has settleMs to.
    local wrong = mismatches (heldValues(), expected)
    while #wrong > 0 and nowMs() - start < took + settleMs do
        ARDOUR.LuaAPI.usleep (5000)
        wrong = mismatches (heldValues(), expected)
    end
    local settled = nowMs() - start - took
    if #wrong > 0 then
        fail ("%s: %.0f ms after load_preset returned Ardour holds %s", name, settleMs, table.concat (wrong, ", "))
    else
        matched = matched + 1
        if settled > 1 then say ("%s: Ardour held the program's values %.0f ms after the call returned", name, settled) end
    end
    if plug:last_preset().label ~= name then
        fail ("%s: Ardour's last preset is \"%s\"", name, plug:last_preset().label)
    end
    ::continue::
end

close_session()
say ("RESULT returned=%d matched=%d of=%d failures=%d", returned, matched, #programs, failures)

-- Run by scripts/ardour-programs inside ardour7-lua (Ardour's headless Lua session). It makes a
-- session, adds a MIDI track with the plug-in as its instrument, and chooses every factory
-- program the way Ardour's preset menu does (load_preset of a program Ardour lists as a factory
-- preset). Each choice must return within the limit, and the values Ardour holds afterwards must
-- be the program's, as its factory document says. Then the program must play: with the track
-- silent, the C-E-G-B chord goes into the track's MIDI input and the plug-in's output must rise
-- above the silence level on the track's meter; the chord is released before the next choice.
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

local silenceDb = -60 -- at or below this on both output channels the plug-in is silent
local quietMs = 1000 -- how long after a choice the earlier program may still sound
local chordAfterMs = 100 -- how long after a choice the chord is played
local soundMs = 2000 -- how long after the chord the program may take to sound
local chord = { 60, 64, 67, 71 } -- C4 E4 G4 B4
local velocity = 100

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
local track = tracks:front():to_track():to_midi_track()
assert (not track:isnil(), "the track is not a MIDI track")

-- The track's meter, after its fader, which a new track has at unity. Ardour's meter falls
-- 13.3 dB a second, made for eyes; at 1000 dB a second it follows the signal within a few
-- processing cycles, and a choice's silence shows in tens of milliseconds.
ARDOUR.config():set_meter_falloff (1000)
assert (tracks:front():gain_control():get_value() == 1, "the new track's fader is not at unity")
local meter = tracks:front():peak_meter()
-- The meter's channels are the MIDI ones first (a note's velocity), then the audio ones.
local firstAudio = meter:input_streams():n_midi()
local audioChannels = meter:input_streams():n_audio()
assert (audioChannels == 2, "the track's meter has " .. audioChannels .. " audio channels, not 2")

local function outputDb()
    local loudest = -math.huge
    for n = firstAudio, firstAudio + audioChannels - 1 do
        loudest = math.max (loudest, meter:meter_level (n, ARDOUR.MeterType.MeterPeak))
    end
    return loudest
end

-- Events written here join the track's input at the next processing cycle; the transport need
-- not roll, as a stopped MIDI track passes its input on to its instrument.
local function sendChord (status, vel)
    local parser = ARDOUR.RawMidiParser()
    for _, note in ipairs (chord) do
        for _, byte in ipairs ({ status, note, vel }) do
            if parser:process_byte (byte) then
                assert (track:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size(), parser:midi_buffer()),
                    "Ardour's track took no immediate MIDI event")
            end
        end
    end
end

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

-- Holds the chord until the output rises above silenceDb or soundMs pass, and releases it.
-- Returns the milliseconds to sound (nil if it stayed silent) and whether the chord showed on
-- the meter's MIDI channels.
local function chordRises()
    sendChord (0x90, velocity)
    local played = nowMs()
    local rose, midiSeen = nil, false
    repeat
        ARDOUR.LuaAPI.usleep (2000)
        for n = 0, firstAudio - 1 do
            if meter:meter_level (n, ARDOUR.MeterType.MeterPeak) > 0 then midiSeen = true end
        end
        if outputDb() > silenceDb then rose = nowMs() - played end
    until rose or nowMs() - played > soundMs
    sendChord (0x80, 0)
    return rose, midiSeen
end

-- Waits for silence, then plays the chord. The silence first: a tail of the program before would
-- sound like this program playing. Returns the milliseconds from the chord to sound, or nil
-- after a failure.
local function playsAfter (name)
    local start = nowMs()
    while outputDb() > silenceDb do
        if nowMs() - start > quietMs then
            fail ("%s: %d ms after the choice, with no note held, the output is still at %.1f dBFS; whether the program plays cannot be told",
                name, quietMs, outputDb())
            return nil
        end
        ARDOUR.LuaAPI.usleep (2000)
    end
    local rose, midiSeen = chordRises()
    if not rose then
        -- Which side lost it: the chord reaching the meter shows the track passed it on, and a
        -- second chord sounding shows the program can play. The verdict stays a failure.
        local again = chordRises()
        fail ("%s: silent (at most %d dBFS) for %d ms with the C-E-G-B chord held at velocity %d; the chord %s the track's meter; a second chord %s",
            name, silenceDb, soundMs, velocity, midiSeen and "reached" or "did not reach",
            again and string.format ("sounded after %.0f ms", again) or "was silent too")
    end
    return rose
end

local returned, matched, played, previous = 0, 0, 0, nil
local slowest, slowestName = -1, nil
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

    -- Ardour shows a chord written in its first cycles after a preset load on the track's meter
    -- but now and then never hands it to the plug-in (logged from the plug-in's process call: the
    -- chord's events never arrived there, the next chord's did), so the chord waits a little.
    ARDOUR.LuaAPI.usleep (chordAfterMs * 1000)
    local rose = playsAfter (name)
    if rose then
        played = played + 1
        if rose > slowest then slowest, slowestName = rose, name end
    end
    ::continue::
end
if slowestName then say ("plays: the slowest, %s, sounded %.0f ms after the chord", slowestName, slowest) end

close_session()
say ("RESULT returned=%d matched=%d played=%d of=%d failures=%d", returned, matched, played, #programs, failures)

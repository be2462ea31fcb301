-- Ardour's headless Lua session tool (ardour7-lua) running the installed
-- Vesperine VST3 as a user's session would, on the dummy audio backend.
--
--   ardour7-lua ardour-session.lua create SESSION_FOLDER
--       scans for the plug-in, puts it on a stereo track fed a sine, sets one
--       of its parameters, plays a few seconds and saves the session
--   ardour7-lua ardour-session.lua reopen SESSION_FOLDER
--       loads the saved session in a fresh process and checks that the
--       plug-in came back with that parameter, its latency and its sound
--
-- Any failed check ends the tool with an error (exit status 1).

local phase, folder = arg[1], arg[2]
local session_name = "hosts"
local track_name = "Measured"
local sample_rate = 48000
-- The parameter the test moves, and where it moves it: Ardour sets a VST3's
-- parameters normalised, so 0.25 is 9 dB of its 0 to 36 dB (default 0 dB).
-- It leaves the sound that passes alone.
local parameter_name = "Delta Trim"
local parameter_value = 0.25
-- What Vesperine reports with no plug-in hosted in it.
local expected_latency = 64

local function check (condition, message)
    if not condition then error ("FAILED: " .. message, 2) end
end

local function start_engine ()
    -- The dummy backend's "Sine Wave" device feeds every capture port a sine.
    check (AudioEngine:set_backend ("None (Dummy)", "", "") ~= nil, "no dummy audio backend")
    check (AudioEngine:set_device_name ("Sine Wave") == 0, "the dummy backend has no sine device")
end

local function the_track ()
    for route in Session:get_routes ():iter () do
        if route:name () == track_name then return route end
    end
    return nil
end

local function the_plugin (route)
    local proc = route:nth_plugin (0)
    check (not proc:isnil (), "the track holds no plug-in")
    return proc, proc:to_insert (), proc:to_insert ():plugin (0)
end

local function parameter_index (plugin)
    -- The index among the control inputs, as the parameter calls count them.
    local control = 0
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
            if plugin:parameter_label (i) == parameter_name then return control end
            control = control + 1
        end
    end
    error ("FAILED: the plug-in has no parameter \"" .. parameter_name .. "\"")
end

-- Rolls the transport until `seconds` of audio went by, waiting on the
-- session's clock rather than on a fixed time; then checks what came out.
local function play (route, seconds)
    local from = Session:transport_sample ()
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    local waited = 0
    while Session:transport_sample () < from + seconds * sample_rate do
        ARDOUR.LuaAPI.usleep (20000)
        waited = waited + 1
        check (waited < 1500, "the transport did not roll")
    end
    local level = route:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    while Session:transport_rolling () do ARDOUR.LuaAPI.usleep (20000) end
    print (string.format ("played %.1f s, track output peak %.1f dBFS", seconds, level))
    check (level > -40, "the sine did not come through the plug-in")
end

local function check_plugin (route)
    local proc, insert, plugin = the_plugin (route)
    check (insert:type () == ARDOUR.PluginType.VST3, "the plug-in is not the VST3")
    check (plugin:name () == "Vesperine", "the plug-in is " .. plugin:name ())
    check (plugin:maker () == "Wendmoor", "the plug-in's maker is " .. plugin:maker ())
    local latency = insert:signal_latency ()
    print ("latency", latency)
    check (latency == expected_latency, "the plug-in reports a latency of " .. latency .. " samples")
    return proc, plugin
end

start_engine ()

if phase == "create" then
    create_session (folder, session_name, sample_rate)
    check (Session ~= nil, "no session was created")

    local found = nil
    for info in ARDOUR.LuaAPI.list_plugins ():iter () do
        if info.type == ARDOUR.PluginType.VST3 and info.name == "Vesperine" then found = info end
    end
    check (found ~= nil, "the scan did not find the VST3")
    print ("found", found.name, found.creator, found.category, found.unique_id)
    check (found.creator == "Wendmoor", "the VST3 says it is made by " .. found.creator)

    local tracks = Session:new_audio_track (2, 2, nil, 1, track_name, ARDOUR.PresentationInfo.max_order,
                                            ARDOUR.TrackMode.Normal, true, false)
    check (tracks:size () == 1, "no track was made")
    local route = the_track ()
    -- Monitoring the input: the track plays what comes in, through the plug-in.
    route:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

    local proc = ARDOUR.LuaAPI.new_plugin (Session, found.unique_id, ARDOUR.PluginType.VST3, "")
    check (not proc:isnil (), "the VST3 could not be made")
    check (route:add_processor_by_index (proc, 0, nil, true) == 0, "the VST3 could not be added to the track")

    local _, plugin = check_plugin (route)
    check (ARDOUR.LuaAPI.set_processor_param (proc, parameter_index (plugin), parameter_value),
           "the parameter could not be set")
    play (route, 3)

    check (Session:save_state ("", false, false, false, false, false) == 0, "the session could not be saved")
    close_session ()
elseif phase == "reopen" then
    load_session (folder, session_name)
    check (Session ~= nil, "the saved session did not load")
    local route = the_track ()
    check (route ~= nil, "the track is gone")
    local proc, plugin = check_plugin (route)
    local value = ARDOUR.LuaAPI.get_processor_param (proc, parameter_index (plugin))
    print ("restored", parameter_name, value)
    check (math.abs (value - parameter_value) < 1e-4, "the parameter came back as " .. tostring (value))
    play (route, 1)
    close_session ()
else
    error ("usage: ardour-session.lua create|reopen SESSION_FOLDER")
end
print ("PASSED", phase)

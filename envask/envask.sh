# envask.sh: lets a POSIX shell script ask the user to edit a value with
# envask and get the answer in a shell variable. Source it, then call
#
#     envask_read NAME [envask options...]
#
# for example
#
#     . /usr/local/share/tapsel-envask/envask.sh
#     envask_read city -p "City: " -l 40
#     case $? in
#         0) echo "You typed: $city" ;;
#         1) echo "Cancelled" ;;
#         2) echo "Nothing entered" ;;
#     esac
#
# The current value of the shell variable NAME is put on the input line. The
# exit code is envask's: 0 when the user confirmed a text (then NAME holds it,
# exactly as typed), 1 for Ctrl+C and 2 for an empty line (NAME is left as it
# was), 3 for a wrong command line or a NAME that cannot take the answer (a
# message says which); 255 and others for a run-time error. The options are
# envask's own (-p, -l, -b, -m, -n, -o, -u); -v and -f are set by the
# function. Do not pass "--".
#
# The value is never run as shell code and never written to a file: envask
# writes its answer line into a pipe that the function reads, so nothing is
# left behind whatever ends the script. NAME must be a shell identifier; the
# names beginning with "_envask_" are the function's own.
#
# The program is $ENVASK_PROGRAM when set, else the bin/envask of the prefix
# this file was installed into (PREFIX/share/tapsel-envask/envask.sh; in the
# build tree, the envask beside this file), found when the shell tells
# sourced scripts their own path, as bash and zsh do (dash and other plain
# sh do not), else the one on PATH. A relative path is made absolute when
# this file is sourced, so that a later change of the current folder cannot
# bring another program in; a bare name is a command found on PATH.

# The program that $ENVASK_PROGRAM names: a bare name is a command, found on
# PATH as the shell would find it, never in the current folder; a path is
# made absolute.
_envask_named() {
    case $1 in
        */*) _envask_absolute "$1" ;;
        *) printf '%s\n' "$1" ;;
    esac
}

# The absolute form of a program path, from the folder current now; nothing
# when its folder cannot be entered. "./" keeps CDPATH out.
_envask_absolute() {
    case $1 in
        /*) printf '%s\n' "$1" ;;
        */*) _envask_folder=$(cd -P -- "./${1%/*}" 2>/dev/null && pwd -P) &&
            printf '%s/%s\n' "$_envask_folder" "${1##*/}" ;;
        *) printf '%s/%s\n' "$(pwd -P)" "$1" ;;
    esac
}

_envask_source=
if [ -n "${BASH_SOURCE:-}" ]; then
    _envask_source=$BASH_SOURCE
elif [ -n "${ZSH_VERSION:-}" ]; then
    eval '_envask_source=${(%):-%x}'
fi
# The folder this file was sourced from, made absolute, and the envask that
# belongs with it: the prefix's bin/envask when the file is installed, the
# one beside it in the build tree.
_envask_home=
case $_envask_source in
    /*/*) _envask_home=${_envask_source%/*} ;;
    /*) _envask_home=/ ;;
    */*) _envask_home=./${_envask_source%/*} ;;
    ?*) [ -f "./$_envask_source" ] && _envask_home=. ;;
esac
if [ -n "$_envask_home" ]; then
    _envask_home=$(cd -P -- "$_envask_home" 2>/dev/null && pwd -P) || _envask_home=
fi
_envask_beside=
case $_envask_home in
    '') ;;
    */share/tapsel-envask) _envask_beside=${_envask_home%/share/tapsel-envask}/bin/envask ;;
    /) _envask_beside=/envask ;;
    *) _envask_beside=$_envask_home/envask ;;
esac
_envask_given=
if [ -n "${ENVASK_PROGRAM:-}" ]; then
    _envask_given=$(_envask_named "$ENVASK_PROGRAM")
    _envask_given_as=$ENVASK_PROGRAM
fi
unset _envask_source _envask_home

envask_read() {
    if [ $# -lt 1 ]; then
        echo "usage: envask_read NAME [envask options...]" >&2
        return 3
    fi
    case $1 in
        '' | [0-9]* | *[!A-Za-z0-9_]* | _envask_*)
            echo "envask_read: not a shell variable name: $1" >&2
            return 3 ;;
    esac
    _envask_name=$1
    shift

    if [ -n "${ENVASK_PROGRAM:-}" ]; then
        if [ "$ENVASK_PROGRAM" = "${_envask_given_as-}" ]; then
            _envask_program=$_envask_given
        else
            _envask_program=$(_envask_named "$ENVASK_PROGRAM")
        fi
    elif [ -n "$_envask_beside" ] && [ -x "$_envask_beside" ]; then
        _envask_program=$_envask_beside
    else
        _envask_program=envask
    fi

    # The name is a checked identifier, so only the expansion runs here.
    eval "_envask_value=\${$_envask_name-}"
    eval "_envask_was_set=\${$_envask_name+set}"
    _envask_old=$_envask_value

    # What would stop the answer from reaching NAME (a readonly name) or the
    # value from reaching envask ends the call before the user types.
    if ! (eval "$_envask_name=\$_envask_value") 2>/dev/null; then
        echo "envask_read: $_envask_name cannot be assigned" >&2
        unset _envask_name _envask_program _envask_value _envask_old _envask_was_set
        return 3
    fi
    if ! (_0_=) 2>/dev/null; then
        echo "envask_read: _0_ cannot be set" >&2
        unset _envask_name _envask_program _envask_value _envask_old _envask_was_set
        return 3
    fi

    # envask reduces doubled percent signs in the value it loads; doubling
    # them first brings the value onto the line as it is.
    _envask_rest=$_envask_value
    _envask_value=
    while :; do
        case $_envask_rest in
            *%*)
                _envask_value=$_envask_value${_envask_rest%%\%*}%%
                _envask_rest=${_envask_rest#*\%} ;;
            *)
                _envask_value=$_envask_value$_envask_rest
                break ;;
        esac
    done

    # envask takes the value from the environment as _0_: a name with no
    # letter, so that no exported variable that differs from it only in case
    # can be taken for it, and the shell passes one entry of an exact name.
    # The answer line comes back through a pipe on descriptor 3, while
    # envask's own output goes where the function's goes. Under "set -e" a
    # code other than 0 must not end the script here; the caller gets it as
    # the function's result. A descriptor that cannot be set up (standard
    # output closed) keeps envask from running at all: a run-time error.
    _envask_status=0
    {
        _envask_line=$(_0_=$_envask_value "$_envask_program" "$@" -v _0_ -f /dev/fd/3 3>&1 1>&4 4>&-) ||
            _envask_status=$?
    } 4>&1 || _envask_status=255
    _envask_rest=
    _envask_value=

    # Code 0 with no SET line: the help screen or the version was shown, and
    # the variable keeps its value.
    _envask_answered=
    case $_envask_line in
        'SET _0_='*) _envask_answered=yes ;;
    esac
    if [ "$_envask_status" -eq 0 ] && [ -n "$_envask_answered" ]; then
        # "SET _0_=", the value with every percent sign doubled, CR (the
        # line feed went with the command substitution).
        _envask_line=${_envask_line#*=}
        _envask_line=${_envask_line%"$(printf '\r')"}
        while :; do
            case $_envask_line in
                *%%*)
                    _envask_value=$_envask_value${_envask_line%%\%\%*}%
                    _envask_line=${_envask_line#*\%\%} ;;
                *)
                    _envask_value=$_envask_value$_envask_line
                    break ;;
            esac
        done
        _envask_line=
        # Tried in a subshell first: a failed assignment would end a POSIX
        # shell's script on the spot (OPTIND refuses a text in one shell).
        # Other shells take the text but keep something else (a number for
        # OPTIND or an integer variable): then the old value comes back.
        _envask_taken=
        if (eval "$_envask_name=\$_envask_value") 2>/dev/null; then
            eval "$_envask_name=\$_envask_value"
            eval "_envask_line=\${$_envask_name-}"
            [ "$_envask_line" = "$_envask_value" ] && _envask_taken=yes
        fi
        if [ -z "$_envask_taken" ]; then
            if [ -n "$_envask_was_set" ]; then
                (eval "$_envask_name=\$_envask_old") 2>/dev/null && eval "$_envask_name=\$_envask_old"
            else
                (unset "$_envask_name") 2>/dev/null && unset "$_envask_name"
            fi
            echo "envask_read: $_envask_name cannot take the answer" >&2
            _envask_status=3
        fi
    fi
    unset _envask_name _envask_program _envask_rest _envask_line _envask_value _envask_old _envask_was_set \
        _envask_taken _envask_answered
    return "$_envask_status"
}

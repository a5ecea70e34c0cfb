# Completion of envask's options for fish: -v takes the name of an
# environment variable, -f a file name; the length and the prompt are free
# text.
complete -c envask -f
complete -c envask -s v -x -a '(set --names --export)' -d 'Environment variable to edit'
complete -c envask -s f -r -F -d 'Batch file to write the SET line to'
complete -c envask -s l -x -d 'Longest value (1 to 2040)'
complete -c envask -s p -x -d 'Prompt to show'
complete -c envask -s b -d 'Cursor at the start of the line'
complete -c envask -s m -d 'Mask the typed characters'
complete -c envask -s n -d 'Digits only'
complete -c envask -s o -d 'Start in overtype mode'
complete -c envask -s u -d 'Upper case'
complete -c envask -s h -d 'Show the help screen'
# "--help" and "--version" count only as the first argument.
complete -c envask -l help -n __fish_is_first_arg -d 'Show the help screen'
complete -c envask -l version -n __fish_is_first_arg -d 'Show the version'

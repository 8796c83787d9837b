# bash completion for tessaly-cli
_tessaly_cli()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case $prev in
        --mask|--sample-mask)
            COMPREPLY=($(compgen -f -X '!*.@(png|PNG|jpg|JPG|jpeg|JPEG|tif|TIF|tiff|TIFF|bmp|BMP)' -- "$cur"))
            compopt -o plusdirs -o filenames 2>/dev/null
            return ;;
        --mode)
            COMPREPLY=($(compgen -W 'overwrite rename folder' -- "$cur"))
            return ;;
        --output-dir)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return ;;
        --files-from)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return ;;
        --reference)
            COMPREPLY=($(compgen -f -X '!*.@(png|PNG|jpg|JPG|jpeg|JPEG|tif|TIF|tiff|TIFF|bmp|BMP)' -- "$cur"))
            compopt -o plusdirs -o filenames 2>/dev/null
            return ;;
        --place)
            COMPREPLY=($(compgen -W 'same camera corner corner:top-left corner:top-right corner:bottom-left corner:bottom-right corner:centre scale' -- "$cur"))
            return ;;
        --not-found)
            COMPREPLY=($(compgen -W 'skip fill' -- "$cur"))
            return ;;
        --quality|--jobs|--shard|--locate)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--mask --sample-mask --large-mask --recursive --files-from --null --shard
            --mode --output-dir --quality --keep-jpeg --skip-existing --blend --no-trash --revert --jobs --dry-run --quiet
            --place --locate --reference --not-found
            --json --help --help-all --version' -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
    compopt -o filenames 2>/dev/null
}
complete -F _tessaly_cli tessaly-cli
